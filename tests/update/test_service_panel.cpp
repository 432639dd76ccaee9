// The main window's service panel against the simulated tester: what each button sends, what the
// simulated flash holds afterwards and what the panel shows; the update files made from HEX files; the
// compare dumps; and the panel where the user finds it.
#include "test_update_support.h"

#include "support/Input.h"

#include "platform/TextFile.h"
#include "update/FlashMaker.h"
#include "update/MainWinServicePanel.h"

#include <QDir>
#include <QFileInfo>

#include <sys/resource.h>

#include <csignal>
#include <functional>
#include <memory>

using namespace updtest;
using testsupport::press;

namespace {

using Commands = std::vector<std::pair<int, int>>;

using idu::hexText;

// An entry counts only when both the command and its parameter match.
int countOf(const Commands& cmds, std::pair<int, int> c) { return static_cast<int>(std::count(cmds.begin(), cmds.end(), c)); }

class ServicePanel : public UpdateTest {
protected:
    // The dumps go to a folder inside the test directory through KORVALIN_DUMP_DIR. The two text
    // boxes start at "vorher", so each test can tell whether a button wrote to them.
    void SetUp() override {
        UpdateTest::SetUp();
        dumps = env.dir.path() + "/dumps";
        qputenv("KORVALIN_DUMP_DIR", dumps.toLocal8Bit());
        mw().AusgTxt->setText("vorher");
        mw().HexFileTxt->setText("vorher");
    }
    void TearDown() override { qunsetenv("KORVALIN_DUMP_DIR"); }

    MainWin& mw() { return prg().MainWin(); }
    // The (command, parameter) pairs that the simulated tester received, in order.
    Commands commands() const { return env.tester.channelCommands(); }
    // Only addresses 0..65535 are copied, so the spare entry of FlashImage is left as it was.
    void toImage(const idu::Image& img) {
        for (int a = 0; a < 65536; ++a) upd().FlashImage[a] = img[a];
    }
    QStringList listLines() {
        QStringList l;
        for (int i = 0; i < mw().List->ListCount(); ++i) l << mw().List->List(i);
        return l;
    }
    QStringList dumpLines(const QString& name) {
        QStringList lines;
        // A missing or unreadable dump fails the test here and gives an empty list.
        EXPECT_TRUE(plat::ReadLines(dumps + "/" + name, lines)) << name.toStdString();
        return lines;
    }
    // A HEX file in a folder with a dot in its name.
    QString placeHex(const QString& name, const QByteArray& text) {
        QDir().mkpath(env.dir.path() + "/fw.v2");
        const QString path = env.dir.path() + "/fw.v2/" + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    }

    QString dumps;
};

// ---- flash image and update files ---------------------------------------------------------------

TEST_F(ServicePanel, MakesUpdateFilesFromHexFilesOnlyWithAFlashSizeAndAWholeFile) {
    // A HEX text for the whole 64 KB image. The update file is expected under the same name with
    // ".idu", in the same folder.
    const QString hex = placeHex("dec.hex", hexText(image(64), 0, 65536));
    const QString iduPath = env.dir.path() + "/fw.v2/dec.idu";

    // No flash size yet: the box, no dialog.
    press(*mw().LoadHexFile);
    // Without a flash size, the button shows the box and opens no file dialog.
    ASSERT_EQ(env.boxes->boxes.size(), 1u);
    EXPECT_EQ(env.boxes->boxes[0].prompt, "Blockanzahl falsch!");
    EXPECT_EQ(env.boxes->boxes[0].title, "Blockanzahl auf 32k oder 64k einstellen!");
    EXPECT_TRUE(env.dialogs->titles.isEmpty());

    // Option 1 picks 117 blocks and shows the count at once.
    mw().FlashOpt->at(1).setValue(true);
    EXPECT_EQ(dec().BlockAnzahl, 117);
    EXPECT_EQ(mw().AusgTxt->Text(), "Blockanzahl= 117");

    // A cancel touches nothing.
    upd().FlashImage.fill(0x11);
    // A queued nullopt makes the next file dialog act as cancelled.
    env.dialogs->names.push_back(std::nullopt);
    press(*mw().LoadHexFile);
    EXPECT_EQ(env.dialogs->titles.last(), "Load HexFile");
    EXPECT_EQ(env.dialogs->filters.last(), "HexFile |*.HEX");
    EXPECT_EQ(upd().FlashImage[0], 0x11);
    EXPECT_EQ(mw().HexFileTxt->Text(), "vorher");
    EXPECT_FALSE(QFileInfo::exists(iduPath));

    env.dialogs->names.push_back(hex);
    press(*mw().LoadHexFile);
    EXPECT_EQ(mw().HexFileTxt->Text(), hex);
    EXPECT_EQ(mw().AusgTxt->Text(), "Hex - File geladen");
    IduFields f;
    QString name = iduPath;
    // The image is zeroed before loading, so the compare below can only pass with bytes from the
    // update file.
    upd().FlashImage.fill(0);
    ASSERT_EQ(upd().load_idu_file(f, name), Update::IduLoad::Loaded);
    EXPECT_EQ(f[1], Update::AppKey);
    EXPECT_EQ(f[5], "dec.hex");
    EXPECT_EQ(dec().BlockAnzahl, 117);
    const idu::Image img = image(64);
    // The compare runs up to 117*512 inclusive, one past the last application byte, as the update
    // file holds it.
    for (int a = 0; a <= 117 * 512; ++a) ASSERT_EQ(upd().FlashImage[a], img[a]) << a;

    // The boot variant of the same HEX file replaces it; the preset is the file chosen last.
    env.dialogs->names.push_back(hex);
    press(*mw().MakeBootIduCmd);
    EXPECT_EQ(env.dialogs->presets.last(), hex);
    ASSERT_EQ(upd().load_idu_file(f, name), Update::IduLoad::Loaded);
    EXPECT_EQ(f[1], Update::BootKey);
    EXPECT_EQ(f[2], "ArtNr:boot32");

    // A HEX file with a record past the image's end: the image and the old update file stay.
    const QByteArray before = env.readFile(iduPath);
    const QString bad = placeHex("dec.hex", ":02FFFF000102FD\r\n:00000001FF\r\n");
    upd().FlashImage.fill(0x22);
    env.dialogs->names.push_back(bad);
    press(*mw().LoadHexFile);
    EXPECT_EQ(upd().FlashImage[0], 0x22);
    EXPECT_EQ(env.readFile(iduPath), before);
}

TEST_F(ServicePanel, EraseBufferAndFlashSize) {
    // The log is cleared, so the final check proves that erasing the buffer sends nothing to the
    // tester.
    env.tester.clearLog();
    upd().FlashImage.fill(7);
    mw().FlashOpt->at(0).setValue(true);
    EXPECT_EQ(mw().AusgTxt->Text(), "Blockanzahl= 57");
    press(*mw().ClrBufBut);
    EXPECT_EQ(upd().FlashImage[0], 255);
    EXPECT_EQ(upd().FlashImage[57 * 512 - 1], 255);
    // Only 57 blocks are erased. The first byte past them keeps its 7.
    EXPECT_EQ(upd().FlashImage[57 * 512], 7);
    EXPECT_TRUE(env.tester.log().empty());
}

// ---- bootloader commands ------------------------------------------------------------------------

TEST_F(ServicePanel, ChecksumShowsTheTestersVerdict) {
    struct Case {
        const char* what;
        bool spoilImage;
        int forced;  // -1: the tester's own reply
        bool ok, wrong;
    };
    const Case cases[] = {
        {"flash equals image: 255", false, -1, true, false},
        {"image differs: 0", true, -1, false, true},
        {"reply 17: nothing shown", false, 17, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prepare(32, 5, true);
        const idu::Image img = image(32);
        // The first 32768 image bytes become the simulated flash.
        ASSERT_TRUE(env.tester.setFlash(std::vector<std::uint8_t>(img.begin(), img.begin() + 32768)));
        toImage(img);
        // One flipped bit is enough for the tester's compare to fail while the sums stay
        // computable.
        if (c.spoilImage) upd().FlashImage[1000] ^= 1;
        if (c.forced >= 0)
            env.tester.addKnob({.kind = sim::KnobKind::ForcedReply,
                                .sel = {.family = sim::Family::Command, .command = 16},
                                .arg = c.forced});
        // x0 is the XOR of the even addresses and x1 of the odd ones, over 57 blocks. They go out
        // as commands 1 and 4, and then command 16 goes out with 56. Reply 255 shows the sum, odd
        // byte first. Reply 0 says the sum is wrong. Any other reply leaves the text untouched.
        int x0 = 0, x1 = 0;
        for (int a = 0; a < 57 * 512; a += 2) {
            x0 ^= upd().FlashImage[a];
            x1 ^= upd().FlashImage[a + 1];
        }
        mw().AusgTxt->setText("vorher");
        press(*mw().ChkSumBut);
        EXPECT_EQ(commands(), (Commands{{9, 9}, {1, x0}, {4, x1}, {16, 56}}));
        const QString shown = c.ok      ? "Checksumme o.k.! (" + plat::hex_pad2(x1) + plat::hex_pad2(x0) + "h)"
                              : c.wrong ? QString("Checksumme falsch!")
                                        : QString("vorher");
        EXPECT_EQ(mw().AusgTxt->Text(), shown);
        EXPECT_TRUE(env.boxes->boxes.empty());
        env.tester.clearKnobs();
    }
}

TEST_F(ServicePanel, TransferTestListsEveryReplyAndMarksTheWrongOne) {
    // The knob forces reply 8 to parameter 7 of command 9. Only that line gets "**ERR", and the
    // panel then reports errors.
    for (const bool fault : {false, true}) {
        SCOPED_TRACE(fault ? "one wrong reply" : "all right");
        env.tester.clearLog();
        if (fault)
            env.tester.addKnob({.kind = sim::KnobKind::ForcedReply,
                                .sel = {.family = sim::Family::Command, .command = 9, .parameter = 7},
                                .arg = 8});
        press(*mw().TestBut);
        const QStringList lines = listLines();
        ASSERT_EQ(lines.size(), 256);
        // Each line pairs a sent value with its reply. The padding differs between one-digit and
        // three-digit values.
        EXPECT_EQ(lines[6], " 6 -  6 ");
        EXPECT_EQ(lines[7], fault ? " 7 -  8  **ERR" : " 7 -  7 ");
        EXPECT_EQ(lines[255], " 255 -  255 ");
        EXPECT_EQ(mw().AusgTxt->Text(), fault ? "Übertragung mit Fehlern!" : "Übertragung o.k.");
        EXPECT_EQ(commands().size(), 256u);
    }
}

TEST_F(ServicePanel, EnterBootloaderFoundAtOnceOrNever) {
    struct Case {
        const char* what;
        bool never;
        int syncs, option;
        const char* shown;
    };
    const Case cases[] = {
        {"found in the first pass", false, 1, 1, "-Bootloader aktiv-"},
        {"never found", true, 16, 2, "Err: Bootloader nicht erreicht!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        env.tester.loadProfile(sim::Profile::Default);
        env.tester.setPolarity(1);
        env.tester.setNeverReachable(c.never);
        // All three mode options are cleared, so the only one set afterwards is the one the button
        // chose.
        for (int i = 0; i <= 2; ++i) mw().OPModOpt->at(i).setValue(false);
        env.tester.clearLog();
        press(*mw().WriteCvTx57But);
        // A bootloader found at once takes one sync and option 1. A bootloader never found takes
        // sixteen syncs and option 2. "3 - c.option" picks the other of the two options.
        EXPECT_EQ(countOf(commands(), {9, 9}), c.syncs);
        EXPECT_EQ(mw().AusgTxt->Text(), c.shown);
        EXPECT_EQ(mw().CVErrTxt->Text(), "0");
        EXPECT_TRUE(mw().OPModOpt->at(c.option).Value());
        EXPECT_FALSE(mw().OPModOpt->at(3 - c.option).Value());
        EXPECT_EQ(env.tester.mode(), c.option);  // the option's click sent its mode
        const auto acc = env.tester.progAccesses();
        ASSERT_FALSE(acc.empty());
        EXPECT_EQ(acc.front(), (sim::ProgAccess{800, 170, true, 0x0F}));
        EXPECT_TRUE(env.boxes->boxes.empty());
    }
}

// "Enter Bootloader" searches with the shared search: one lost answer is searched again, a tester silent
// for good ends the search after two passes instead of sixteen rounds of time-outs.
TEST_F(ServicePanel, EnterBootloaderEndsEarlyOnlyOnASilentTester) {
    struct Case {
        const char* what;
        bool forGood;
        int syncs, option;
        const char* shown;
    };
    const Case cases[] = {
        {"first answer lost", false, 2, 2, "-Bootloader aktiv-"},
        {"silent for good", true, 2, 2, "Err: Bootloader nicht erreicht!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        env.tester.loadProfile(sim::Profile::Default);
        env.tester.clearKnobs();
        env.tester.addKnob({.kind = sim::KnobKind::NoAnswer,
                            .sel = {.family = sim::Family::Command, .command = 9, .parameter = 9, .every = c.forGood}});
        for (int i = 0; i <= 2; ++i) mw().OPModOpt->at(i).setValue(false);
        env.tester.clearLog();
        // Time is read from the fixture's pump clock, so the ten-second bound measures the
        // simulated waits.
        const double t0 = env.pump->now();
        press(*mw().WriteCvTx57But);
        EXPECT_EQ(countOf(commands(), {9, 9}), c.syncs);
        EXPECT_EQ(mw().AusgTxt->Text(), c.shown);
        EXPECT_TRUE(mw().OPModOpt->at(c.option).Value());
        // A sync lost once is searched again and found. A tester that stays silent ends the search
        // after two syncs and is reported.
        EXPECT_LT(env.pump->now() - t0, 10.0) << "no sixteen rounds of time-outs";
        EXPECT_TRUE(env.boxes->boxes.empty());
    }
    env.tester.clearKnobs();
}

TEST_F(ServicePanel, WriteBlock62WritesTheOldBootloaderPatternWithoutSync) {
    prepare(64, 5, true);
    // The version is set to 5 beforehand. The button must leave it at 4.
    prg().BootKom().BootVersion = 5;
    press(*mw().Command1);
    EXPECT_EQ(prg().BootKom().bootVersion(), 4);
    ASSERT_FALSE(commands().empty());
    EXPECT_EQ(commands().front(), std::make_pair(1, 0));
    // The first command is (1, 0), and no sync (9, 9) is sent at all.
    EXPECT_EQ(countOf(commands(), {9, 9}), 0);
    // Below 5 the model's "5 and above" bootloader answers the data with its XOR: only a "below 5" one takes it.
    prepare(64, 4, false);
    press(*mw().Command1);
    const auto b = env.tester.block(62);
    EXPECT_EQ(b[0], 2);
    EXPECT_EQ(b[1], 246);
    EXPECT_EQ(b[2], 0);
    EXPECT_TRUE(std::all_of(b.begin() + 3, b.end(), [](int v) { return v == 255; }));
}

TEST_F(ServicePanel, WriteBlockWithASeededSourceLandsInFlashAndIsListed) {
    prepare(32, 5, true);
    mw().BlNrTxt->setText("5");
    // The block comes only from prg().random(). Seeding with 42 again makes the second press fill
    // TestBlock the same way.
    prg().random().Seed(42);
    press(*mw().WriteBlkBut);
    const auto first = mw().TestBlock;
    const auto b = env.tester.block(5);
    int x = 0;
    for (int i = 0; i < 512; ++i) {
        ASSERT_GE(first[i], 0.0);
        ASSERT_LT(first[i], 255.0);
        // TestBlock holds doubles in [0, 255). Each one is written rounded half to even.
        ASSERT_EQ(b[i], plat::RoundHalfEven(first[i])) << i;
        x ^= b[i];
    }
    const QStringList lines = listLines();
    ASSERT_EQ(lines.size(), 4);
    // The checksum is the XOR of the 512 written bytes, and the decoder's answer must equal it.
    EXPECT_EQ(lines[0], " Schreibe Block 5 ChSum= " + plat::Hex(x) + " Antw.:= " + plat::Hex(x));
    EXPECT_EQ(lines[1], " Antwort auf Schreibbefehl:  5");
    EXPECT_EQ(lines[2], " Antwort auf '9 AA' :  1");
    EXPECT_TRUE(lines[3].startsWith(" Schreibezeit: "));
    EXPECT_EQ(commands().front(), std::make_pair(9, 9));

    prg().random().Seed(42);
    press(*mw().WriteBlkBut);
    EXPECT_EQ(mw().TestBlock, first);
}

// ---- programming, block read, erase ---------------------------------------------------------------

TEST_F(ServicePanel, ProgrammingWritesEveryBlockOnABelow5DecoderAndStopsOnA5) {
    const idu::Image img = image(32);
    for (const bool five : {false, true}) {
        SCOPED_TRACE(five ? "5 and above" : "below 5");
        // A below-5 decoder takes all 57 blocks. A 5-and-above one gets no block write and shows a
        // box, and the output names block 0.
        prepare(32, five ? 5 : 4, five);
        toImage(img);
        env.boxes->boxes.clear();
        mw().AusgTxt->setText("vorher");
        press(*mw().PrgBut);
        EXPECT_EQ(mw().HexFileTxt->Text(), "Blockanzahl: 57");
        if (!five) {
            EXPECT_TRUE(flashEquals(img, 57));
            EXPECT_EQ(env.tester.blockWrites().size(), 57u);
            EXPECT_TRUE(mw().AusgTxt->Text().startsWith("Prog. Zeit: "));
            EXPECT_TRUE(env.boxes->boxes.empty());
        } else {
            EXPECT_TRUE(env.tester.blockWrites().empty());
            EXPECT_EQ(mw().AusgTxt->Text(), "Prog. Block:  0");
            EXPECT_EQ(prompts(), QStringList{"Kein Ack erhalten!"});
        }
    }
}

TEST_F(ServicePanel, BootloaderProgrammingByVersionAndOnlyWithAWholeFile) {
    idu::Image boot(65536, 255);
    // Each address of blocks 123..125 gets its own value, so a byte written to the wrong place
    // shows up.
    for (int a = 123 * 512; a < 126 * 512; ++a) boot[a] = (a * 7 + 3) & 0xFF;
    const QString hex = placeHex("boot.hex", hexText(boot, 123 * 512, 126 * 512));
    struct Case {
        const char* what;
        int version;
        bool file;
        int closes;
    };
    const Case cases[] = {
        {"version 4", 4, true, 0},
        {"version 5", 5, true, 3},
        {"no file", 5, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prepare(64, c.version, c.version >= 5);
        const auto oldBlock = env.tester.block(124);
        // A queued nullopt cancels the dialog. Then no block is erased, and block 124 keeps its
        // old content.
        env.dialogs->names.push_back(c.file ? std::optional<QString>(hex) : std::nullopt);
        press(*mw().Prog_boot_but);
        EXPECT_EQ(prg().BootKom().bootVersion(), c.version);
        // The 5-and-above path closes each of the three blocks with (9, 0xAA). The version-4 path
        // sends no such close.
        EXPECT_EQ(countOf(commands(), {9, 0xAA}), c.closes);
        if (c.file) {
            for (int b = 123; b <= 125; ++b) {
                const auto fl = env.tester.block(b);
                for (int i = 0; i < 512; ++i) ASSERT_EQ(fl[i], boot[b * 512 + i]) << b << ":" << i;
            }
            EXPECT_EQ(mw().HexFileTxt->Text(), "Bootloader neu programmieren!");
            EXPECT_TRUE(mw().AusgTxt->Text().startsWith("Prog. Zeit: "));
        } else {
            EXPECT_EQ(countOf(commands(), {10, 123}), 0);
            EXPECT_EQ(env.tester.block(124), oldBlock);
        }
        EXPECT_TRUE(env.boxes->boxes.empty());
    }
}

// The bootloader's blocks go by the path of a version this bootloader answered: when the probe's answer is lost
// once, the version read since the bootloader was entered stays and picks the path; after "Enter Bootloader" no
// version is known until one is answered, and nothing is erased.
TEST_F(ServicePanel, BootloaderProgrammingAfterALostProbeKeepsTheVersionOfThisBootloader) {
    idu::Image boot(65536, 255);
    for (int a = 123 * 512; a < 126 * 512; ++a) boot[a] = (a * 5 + 1) & 0xFF;
    const QString hex = placeHex("boot.hex", hexText(boot, 123 * 512, 126 * 512));
    const QString lostProbe = "LocoNet Cmd wurde nicht übertragen!";
    const QString noVersion = "Die Version des Bootloaders konnte nicht gelesen werden!\nSeit der Bootloader gestartet "
                              "wurde, hat er keine Version beantwortet, und ohne sie ist nicht bekannt, wie seine Blöcke "
                              "zu schreiben sind. Es wurde kein Bootloader-Block gelöscht; der Decoder wurde nicht "
                              "verändert.";
    const struct {
        const char* what;
        int version;
        bool behaves5;
        bool enteredSince;  // "Enter Bootloader" after the version was read
        int closes;         // (9, 0xAA): the path of 5 and above
    } cases[] = {
        {"version 4", 4, false, false, 0},
        {"version 4 that behaves as 5", 4, true, false, 3},
        {"version 5", 5, true, false, 3},
        {"version 5, entered since", 5, true, true, 0},
        {"version 4 that behaves as 5, entered since", 4, true, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        prepare(64, c.version, c.behaves5);
        ASSERT_TRUE(dec().take_boot_version());  // as the CV editor's read does
        if (c.enteredSince) press(*mw().WriteCvTx57But);
        ASSERT_EQ(mw().AusgTxt->Text(), c.enteredSince ? "-Bootloader aktiv-" : "vorher");
        env.boxes->boxes.clear();
        // Assigning the list replaces any names still queued, so only this file is offered.
        env.dialogs->names = {hex};
        env.dialogs->titles.clear();
        env.tester.clearLog();
        // The expected flash is the current one. Blocks 123..125 are replaced by the new
        // bootloader only in the cases where the version is still known.
        auto flashWanted = env.tester.flash();
        if (!c.enteredSince)
            std::copy(boot.begin() + 123 * 512, boot.begin() + 126 * 512, flashWanted.begin() + 123 * 512);
        // The knob drops the close acknowledge of the first data-phase 5, which is the version
        // probe's answer.
        env.tester.addKnob({.kind = sim::KnobKind::NoCloseAck, .sel = {.family = sim::Family::DataPhase, .command = 5}});

        press(*mw().Prog_boot_but);

        // "Enter Bootloader" forgets the version read before. With the probe lost too, a second
        // box explains why nothing was erased, and no file is asked for.
        EXPECT_EQ(prompts(), c.enteredSince ? (QStringList{lostProbe, noVersion}) : QStringList{lostProbe});
        EXPECT_TRUE(env.tester.flash() == flashWanted);
        EXPECT_EQ(countOf(commands(), {9, 0xAA}), c.closes);
        if (c.enteredSince) {
            EXPECT_EQ(countOf(commands(), {10, 123}), 0);
            EXPECT_TRUE(env.dialogs->titles.isEmpty()) << "no file asked for";
        } else {
            EXPECT_EQ(mw().AusgTxt->Text().left(11), "Prog. Zeit:");
        }
        env.tester.clearKnobs();
        mw().AusgTxt->setText("vorher");
    }
}

// Once the first erase of the bootloader's blocks is answered, a failure leaves them perhaps erased: the words say
// that the decoder may no longer take updates. Only a refused first erase leaves the decoder as it was.
TEST_F(ServicePanel, BootloaderProgrammingThatFailsSaysWhatTheBootloaderHolds) {
    idu::Image boot(65536, 255);
    for (int a = 123 * 512; a < 126 * 512; ++a) boot[a] = (a * 3 + 7) & 0xFF;
    const QString hex = placeHex("boot.hex", hexText(boot, 123 * 512, 126 * 512));
    const QString mayBeErased = "Der Bootloader wurde nicht vollständig geschrieben!\nSeine Blöcke 123 bis 125 sind "
                                "möglicherweise gelöscht: dann startet der Bootloader nicht mehr, und der Decoder nimmt "
                                "keine Updates mehr an.";
    // The selector of the erase of block 123, which is the first block erased.
    const sim::Selector firstErase = {.family = sim::Family::Command, .command = 10, .parameter = 123};
    const struct {
        const char* what;
        std::function<int(sim::Tester&)> fault;  // gives the hook it set, or -1
        QStringList boxes;
        std::vector<int> erased, written;  // blocks 123..125 afterwards; the rest as before
    } cases[] = {
        {"first erase refused",
         [&](sim::Tester& t) {
             // The hook fires when the first erase is logged. From then on the tester stays
             // unreachable, so that erase and all that follows go unanswered.
             return t.addHook(firstErase, [&t](const sim::LogEntry&) { t.setNeverReachable(true); });
         },
         {"Kein Ack erhalten!", "Der Decoder hat das Löschen nicht bestätigt!\nDer Bootloader wurde nicht verändert."},
         {},
         {}},
        {"first erase unanswered",
         [&](sim::Tester& t) { return t.addKnob({.kind = sim::KnobKind::NoAnswer, .sel = firstErase}), -1; },
         {"Kein Ack erhalten!", mayBeErased},
         {123},
         {}},
        {"block 124's data unanswered",
         [](sim::Tester& t) {
             // The version's probe, block 123, block 124.
             t.addKnob({.kind = sim::KnobKind::NoCloseAck,
                        .sel = {.family = sim::Family::DataPhase, .command = 5, .nth = 3}});
             // Block 125 also counts as erased, so its erase comes before block 124's data fails.
             // Only block 123 holds the new bootloader.
             return -1;
         },
         {"LocoNet Cmd wurde nicht übertragen!", mayBeErased},
         {124, 125},
         {123}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        prepare(64, 5, true);
        ASSERT_TRUE(dec().take_boot_version());
        env.dialogs->names = {hex};
        env.boxes->boxes.clear();
        auto flashWanted = env.tester.flash();
        for (int b : c.erased) std::fill(flashWanted.begin() + b * 512, flashWanted.begin() + (b + 1) * 512, 0xFF);
        for (int b : c.written)
            std::copy(boot.begin() + b * 512, boot.begin() + (b + 1) * 512, flashWanted.begin() + b * 512);
        // The fault is set only after the expected flash is computed, so the expected flash starts
        // from the flash before any fault.
        const int hook = c.fault(env.tester);

        press(*mw().Prog_boot_but);

        EXPECT_EQ(prompts(), c.boxes);
        EXPECT_TRUE(env.tester.flash() == flashWanted);
        // The never-reachable state of the first case is undone after every case, so the next case
        // starts from a reachable tester.
        if (hook >= 0) env.tester.clearHook(hook);
        env.tester.clearKnobs();
        env.tester.setNeverReachable(false);
    }
}

TEST_F(ServicePanel, ReadAllBlocksNamesTheLastDifferingBlock) {
    prepare(32, 5, true);
    const idu::Image img = image(32);
    std::vector<std::uint8_t> flash(img.begin(), img.begin() + 32768);
    ASSERT_TRUE(env.tester.setFlash(flash));
    toImage(img);
    press(*mw().ReadAllBut);
    EXPECT_EQ(mw().HexFileTxt->Text(), "vorher");  // all equal
    EXPECT_TRUE(mw().AusgTxt->Text().startsWith("Lese-Zeit: "));

    // Two bytes of block 3 differ, and the text names block 3 and 2 errors. An equal flash leaves
    // the text at "vorher".
    flash[3 * 512 + 10] ^= 0xFF;
    flash[3 * 512 + 11] ^= 0x01;
    ASSERT_TRUE(env.tester.setFlash(flash));
    press(*mw().ReadAllBut);
    EXPECT_EQ(mw().HexFileTxt->Text(), "Bl.: 3 2 Fehler");
    EXPECT_TRUE(env.boxes->boxes.empty());
}

TEST_F(ServicePanel, ReadBlockListsBesideTheTestBlockAndWritesTheTextFile) {
    prepare(32, 5, true);
    mw().TestBlock[1] = 17.5;  // halves to even: 18 = 12h
    mw().BlNrTxt->setText("57");
    press(*mw().ReadBlkBut);
    const auto block = env.tester.block(57);
    const QStringList lines = listLines();
    ASSERT_EQ(lines.size(), 512);
    // Each line shows the decoder's byte beside the TestBlock value rounded half to even, both in
    // hex.
    EXPECT_EQ(lines[0], " 0 - " + plat::Hex(block[0]) + " - Buf= 0");
    EXPECT_EQ(lines[1], " 1 - " + plat::Hex(block[1]) + " - Buf= 12");
    EXPECT_TRUE(mw().AusgTxt->Text().startsWith(" 512 Werte erhalten - Zeit: "));
    const QStringList file = dumpLines("temp.txt");
    // The dump holds a header line with the block number, then one line per byte: 513 lines.
    ASSERT_EQ(file.size(), 513);
    EXPECT_EQ(file[0], "Block=  57 ");
    EXPECT_EQ(file[512], " 511  - " + plat::Hex(block[511]));
}

// A block that did not come is reported and leaves the list, the dump and the output as they were.
TEST_F(ServicePanel, ReadBlockThatDoesNotComeIsReportedAndChangesNothing) {
    prepare(32, 5, true);
    mw().BlNrTxt->setText("57");
    press(*mw().ReadBlkBut);
    const QStringList listBefore = listLines();
    const QStringList fileBefore = dumpLines("temp.txt");
    ASSERT_EQ(listBefore.size(), 512);
    const QString shownBefore = mw().AusgTxt->Text();

    struct Case {
        const char* what;
        sim::Family family;
        sim::KnobKind kind;
        int command;
    };
    const Case cases[] = {
        {"sync unanswered", sim::Family::Command, sim::KnobKind::NoAnswer, 9},
        {"sync refused", sim::Family::Command, sim::KnobKind::ForcedReply, 9},
        {"block unanswered", sim::Family::BlockRead, sim::KnobKind::NoAnswer, -1},
        {"block acknowledge wrong", sim::Family::BlockRead, sim::KnobKind::ForcedReply, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        env.boxes->boxes.clear();
        env.tester.clearKnobs();
        // Another block in the decoder now: a list refilled from a zero buffer would show it.
        env.tester.setBlock(57, std::vector<std::uint8_t>(512, 0x5A));
        // Each knob hits only the first matching message, with reply 0 where it forces one.
        env.tester.addKnob({.kind = c.kind, .sel = {.family = c.family, .command = c.command, .nth = 1}, .arg = 0});
        press(*mw().ReadBlkBut);
        EXPECT_EQ(env.boxes->prompts(), QStringList{"Kein Ack erhalten!"});
        EXPECT_EQ(listLines(), listBefore);
        EXPECT_EQ(dumpLines("temp.txt"), fileBefore);
        EXPECT_EQ(mw().AusgTxt->Text(), shownBefore);
    }
}

// A disk that fills up: writes beyond `bytes` fail for this process (root too) until the guard goes.
class FileSizeLimit {
public:
    // The soft file-size limit is lowered and the hard limit is kept. Ignoring SIGXFSZ makes an
    // oversized write fail with an error instead of ending the process. active() is false when
    // setrlimit refuses the new limit.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldSignal_ = std::signal(SIGXFSZ, SIG_IGN);  // the write fails instead of ending the process
        rlimit lower = old_;
        lower.rlim_cur = bytes;
        active_ = setrlimit(RLIMIT_FSIZE, &lower) == 0;
    }
    // The old limit and the old signal handler are both put back. Copying is deleted, so they are
    // restored once only.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldSignal_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool active() const { return active_; }

private:
    rlimit old_{};
    void (*oldSignal_)(int) = SIG_DFL;
    bool active_ = false;
};

// A dump that cannot be written is said, is not reported as received, and leaves no earlier block's dump
// under its name; the next read that can write it writes it again.
TEST_F(ServicePanel, ReadBlockWhoseDumpCannotBeWrittenSaysSoAndLeavesNoOldDump) {
    prepare(32, 5, true);
    const QString dump = dumps + "/temp.txt";
    struct Case {
        const char* what;
        std::function<void()> block;    // makes the write fail
        std::function<void()> unblock;  // lets it through again
    };
    std::unique_ptr<FileSizeLimit> limit;
    const Case cases[] = {
        {"a folder in its place", [&] { ASSERT_TRUE(QFile::remove(dump) && QDir().mkpath(dump)); },
         [&] { ASSERT_TRUE(QDir(dump).removeRecursively()); }},
        {"a full disk", [&] {
             // 1000 bytes is less than a 513-line dump, so the write of block 58's dump fails
             // partway.
             limit = std::make_unique<FileSizeLimit>(1000);
             ASSERT_TRUE(limit->active());
         },
         [&] { limit.reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        env.boxes->boxes.clear();
        env.tester.setBlock(57, std::vector<std::uint8_t>(512, 0x11));
        mw().BlNrTxt->setText("57");
        press(*mw().ReadBlkBut);
        // value(1) gives an empty string when the line is missing, so a missing dump fails the
        // assert rather than crashing.
        ASSERT_EQ(dumpLines("temp.txt").value(1), " 0  - 11") << "the earlier block's dump";

        env.tester.setBlock(58, std::vector<std::uint8_t>(512, 0x22));
        mw().BlNrTxt->setText("58");
        c.block();
        press(*mw().ReadBlkBut);
        // The write is let through again before the checks, so the dump can be inspected and the
        // next read can write it.
        c.unblock();
        ASSERT_EQ(env.boxes->boxes.size(), 1u);
        // The box names the dump's path with native separators, after a "\r".
        EXPECT_EQ(env.boxes->boxes[0].prompt, "Datei konnte nicht geschrieben werden!\r" + QDir::toNativeSeparators(dump));
        EXPECT_EQ(env.boxes->boxes[0].title, "Dateifehler");
        EXPECT_EQ(env.boxes->boxes[0].style, plat::vbCritical);
        EXPECT_EQ(mw().AusgTxt->Text(), "Datei konnte nicht geschrieben werden!");
        EXPECT_FALSE(QFileInfo(dump).isFile()) << "no dump of block 57 under block 58's read";
        // The block did come, so the list shows block 58 even though its dump failed.
        EXPECT_EQ(listLines().value(0), " 0 - 22 - Buf= 0") << "the block that came is listed";

        env.boxes->boxes.clear();
        press(*mw().ReadBlkBut);
        EXPECT_TRUE(env.boxes->boxes.empty());
        EXPECT_TRUE(mw().AusgTxt->Text().startsWith(" 512 Werte erhalten - Zeit: "));
        const QStringList file = dumpLines("temp.txt");
        EXPECT_EQ(file.value(0), "Block=  58 ");
        EXPECT_EQ(file.value(1), " 0  - 22");
    }
}

TEST_F(ServicePanel, EraseOneBlockOrAllWith500) {
    prepare(32, 5, true);
    mw().BlNrTxt->setText("3");
    press(*mw().ClrBlckBut);
    // A single block is erased after one sync (9, 9).
    EXPECT_EQ(commands(), (Commands{{9, 9}, {10, 3}}));
    env.tester.clearLog();
    mw().BlNrTxt->setText("500");
    press(*mw().ClrBlckBut);
    Commands all{{9, 9}};
    for (int b = 0; b < 57; ++b) all.push_back({10, b});
    // 500 erases blocks 0..56 one after another after a single sync, and the output ends at the
    // last block.
    EXPECT_EQ(commands(), all);
    EXPECT_EQ(mw().AusgTxt->Text(), "Lösche Block:  56");
}

TEST_F(ServicePanel, BlockButtonsSendNothingForABadBlockNumber) {
    prepare(32, 5, true);
    struct Case {
        const char* text;
        bool eraseOnly;  // 500: refused by the read and the write only
    };
    // Refused texts include numbers out of range, empty text, letters, a minus sign, a decimal
    // point, trailing characters and a leading zero. "500" is refused only by the read and write
    // buttons, because erase takes it to mean all blocks.
    const Case cases[] = {{"300", false}, {"", false}, {"abc", false}, {"-1", false}, {"5.5", false},
                          {"256", false}, {"12x", false}, {"500", true}, {"0500", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        mw().BlNrTxt->setText(c.text);
        press(*mw().ReadBlkBut);
        press(*mw().WriteBlkBut);
        if (!c.eraseOnly) press(*mw().ClrBlckBut);
        EXPECT_TRUE(env.tester.log().empty());
        EXPECT_TRUE(env.boxes->boxes.empty());
    }
}

// The block number box refused to be seen: red until it changes, for every button that takes it.
TEST_F(ServicePanel, ABadBlockNumberIsMarked) {
    constexpr int kRed = 255;
    constexpr int kNormal = static_cast<int>(0x80000008u);
    prepare(32, 5, true);
    for (plat::CommandButton* button : {mw().ReadBlkBut, mw().WriteBlkBut, mw().ClrBlckBut}) {
        // Surrounding spaces, hex digits and a value too large for any integer are refused as
        // well. Each refusal sends nothing and turns the text red.
        for (const char* bad : {"", "-", "abc", "1FF", "300", " 7", "7 ", "-1", "0500", "99999999999999999999"}) {
            SCOPED_TRACE(button->objectName().toStdString() + " \"" + bad + "\"");
            mw().BlNrTxt->setText(bad);
            press(*button);
            EXPECT_TRUE(env.tester.log().empty());
            EXPECT_EQ(mw().BlNrTxt->ForeColor(), kRed);
        }
        mw().BlNrTxt->setText("5");
        // Changing the text back to a valid number puts the colour back to its normal value.
        EXPECT_EQ(mw().BlNrTxt->ForeColor(), kNormal);
    }
    mw().BlNrTxt->setText("x");
    press(*mw().ClrBlckBut);
    // After a refused number, a valid one is sent as usual.
    mw().BlNrTxt->setText("3");
    press(*mw().ClrBlckBut);
    EXPECT_EQ(commands(), (Commands{{9, 9}, {10, 3}}));
    EXPECT_EQ(mw().BlNrTxt->ForeColor(), kNormal);
}

// ---- compare functions ----------------------------------------------------------------------------

TEST_F(ServicePanel, CompareReadfileDumpsTheReadOutAndTheDifference) {
    upd().FlashImage.fill(0x10);
    QByteArray readout;
    for (int k = 0; k < 100; ++k) readout += plat::Hex(k).toLatin1() + "\r\n";
    env.writeFile("readout.txt", readout);

    // A cancelled dialog and a missing file both leave no dump behind.
    env.dialogs->names.push_back(std::nullopt);
    press(*mw().CompFileBut);
    EXPECT_FALSE(QFileInfo::exists(dumps + "/debug_buffer2.txt"));
    env.dialogs->names.push_back(env.dir.path() + "/missing.txt");
    press(*mw().CompFileBut);
    EXPECT_FALSE(QFileInfo::exists(dumps + "/debug_buffer2.txt"));

    env.dialogs->names.push_back(env.file("readout.txt"));
    press(*mw().CompFileBut);
    EXPECT_EQ(env.dialogs->titles.last(), "Load ReadFile");
    EXPECT_EQ(env.dialogs->filters.last(), "TextFile |*.txt");
    EXPECT_EQ(mw().AusgTxt->Text(), "Readout - File geladen");
    // The read-out gives one hex byte per line into ReadFileImage. Addresses past its 100 lines
    // keep 255.
    EXPECT_EQ(mw().ReadFileImage[99], 99);
    EXPECT_EQ(mw().ReadFileImage[100], 255);
    // DiffImage is the read-out minus FlashImage. With FlashImage at 0x10, 99 becomes 83 and 255
    // becomes 239.
    EXPECT_EQ(mw().DiffImage[99], 99 - 16);
    EXPECT_EQ(mw().DiffImage[100], 255 - 16);
    for (const char* name : {"debug_buffer2.txt", "debug_comp.txt"}) {
        SCOPED_TRACE(name);
        const QStringList lines = dumpLines(name);
        // Each dump has 4096 lines of 16 bytes, covering 65536 addresses, and one more line for
        // address 10000h.
        ASSERT_EQ(lines.size(), 4097);
        EXPECT_EQ(lines[4096], "10000 - ");
        EXPECT_EQ(lines[1].left(7), "0010 - ");
    }
    EXPECT_TRUE(dumpLines("debug_buffer2.txt")[0].startsWith("00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F "));
    // Address 0x50 holds 80 in the read-out, and 80 - 16 = 64, shown as 40.
    EXPECT_EQ(dumpLines("debug_comp.txt")[5], "0050 - 40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F ");
}

TEST_F(ServicePanel, CompareCvListsTheListingBesideTheReadOut) {
    // The listing tries a hex value after a space, a tab separator, a CV beyond the list and a
    // value too large. CV17's 0x1F shows as 31, and CV2's 70000 shows as 0.
    env.writeFile("listing.txt", "CV17 0x1F / comment\r\nCV1\t5\nCV9999 3\r\nCV2 70000\r\n");
    mw().ReadFileImage[29184] = 7;  // CV1 of the read-out
    env.dialogs->names.push_back(env.file("listing.txt"));
    press(*mw().CompCVBut);
    EXPECT_EQ(mw().HexFileTxt->Text(), env.file("listing.txt"));
    const QStringList lines = dumpLines("debug_cv.txt");
    ASSERT_EQ(lines.size(), 512);
    // Each line shows the CV number, the listing's value and the read-out's value. CV1 comes from
    // ReadFileImage[29184].
    EXPECT_EQ(lines[0], " 1  =  5    7 ");
    EXPECT_EQ(lines[1], " 2  =  0    0 ");
    EXPECT_EQ(lines[16], " 17  =  31    0 ");
}

// ---- the panel where the user finds it ----------------------------------------------------------

TEST_F(ServicePanel, LiesBelowTheVisiblePartAndShowsWhenTheWindowIsEnlarged) {
    auto& w = mw();
    w.Show();
    QWidget* panel = w.ServicePanelFrame;
    const QRect inWindow(panel->mapTo(&w, QPoint(0, 0)), panel->size());
    // The panel starts no more than 40 pixels above the window's bottom edge, below the normal
    // visible part.
    EXPECT_GE(inWindow.top(), w.height() - 40) << "the panel lies below the window's normal size";
    // The window is enlarged until the panel's bottom edge fits with 20 pixels to spare.
    w.resize(w.width(), inWindow.bottom() + 20);
    EXPECT_TRUE(w.rect().contains(inWindow));
    for (plat::Control* c : {static_cast<plat::Control*>(w.PrgBut), static_cast<plat::Control*>(w.BlNrTxt),
                             static_cast<plat::Control*>(w.List), static_cast<plat::Control*>(w.LoadIduFileBut)}) {
        EXPECT_TRUE(c->isVisible()) << c->objectName().toStdString();
        EXPECT_GT(c->width(), 20);
        EXPECT_TRUE(w.rect().contains(QRect(c->mapTo(&w, QPoint(0, 0)), c->size()))) << c->objectName().toStdString();
    }
    // A screenshot is saved only when KORVALIN_SHOT_DIR is set and not empty.
    if (const QString dir = qEnvironmentVariable("KORVALIN_SHOT_DIR"); !dir.isEmpty())
        w.grab().save(dir + "/service_panel.png");
}

}  // namespace
