// A CV block that a failed write-back of the CV editor emptied: its values are kept on disk, the editor's
// reload does not trade them for the 255s it reads, and the next opening offers to write them back.
#include "cveditor/EditorFixture.h"

#include "platform/TextFile.h"
#include "update/DecoderInfo.h"
#include "update/KeptCvBlock.h"
#include "update/KeptCvStore.h"

#include <QDir>
#include <sys/resource.h>

#include <csignal>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <functional>

namespace {

using namespace cvedtest;

const QString kDataError = "Fehler bei der Übertragung der Daten zum Decoder";
const QString kReadEmpty = "Der CV-Block des Decoders ist leer: er nennt keinen Decodertyp der Decoderdatenbank.\n"
                           "Es wurden keine Werte aus dem Decoder übernommen.";
// The identification of a decoder whose CV block is empty.
const QString kEmptyBlock = "Der CV-Block des Decoders ist leer (CV261 bis CV264 sind 255)!\nBis er neu geschrieben ist, "
                         "wird der Decoder nicht erkannt.";
const QString kWrittenBack = "Der CV-Block wurde in den Decoder geschrieben.\nBeim nächsten Lesen wird der Decoder "
                             "wieder erkannt.";
const std::vector<std::uint8_t> kErased(512, 0xFF);

class KeptBlock : public Editor {
protected:
    QString keptPath() { return env.file("Conf/lastcvblock.inf"); }
    std::vector<std::uint8_t> held() const { return env.tester.block(env.tester.cvBlockNumber()); }
    void refuseData() {
        tester().addKnob({.kind = sim::KnobKind::ForcedReply,
                          .sel = {.family = sim::Family::DataPhase, .command = 5, .every = true},
                          .arg = 77});
    }
    // Opened, CV3 set to 9 by the user, and "beenden" refused after the CV block's erase. Returns the block
    // a successful write would have left.
    std::vector<std::uint8_t> closeFailsAfterTheErase(int answer) {
        openLoaded();
        return failTheClose(answer, 9);
    }
    // On the loaded editor: CV3 set to cv3 by the user, "beenden" refused after the CV block's erase, and the
    // closing question answered. Returns the block a successful write would have left.
    std::vector<std::uint8_t> failTheClose(int answer, int cv3) {
        std::vector<std::uint8_t> written = held();
        written[2] = std::uint8_t(cv3);
        written[253] = written[254] = written[255] = 255;
        win().ctl<plat::TextBox>("CV_Txt", 3).setText(QString::number(cv3));
        refuseData();
        env.boxes->onBox = [answer](const plat::ScriptedMessageBoxes::Box& b) {
            return b.prompt.endsWith("trotzdem schließen?") ? answer : 0;
        };
        win().BeendenMenu->trigger();
        env.boxes->onBox = nullptr;
        tester().clearKnobs();
        return written;
    }
    // The default profile's decoder with a serial number of its own (CV265), opened and loaded.
    void openOnDecoder(std::uint8_t serial) {
        tester().loadProfile(sim::Profile::Default);
        tester().setCvBlockByte(264, serial);
        tester().clearLog();
        main().MV2Menu->trigger();
        ASSERT_TRUE(win().DatenGeladen) << prompts().join("|").toStdString();
        env.boxes->boxes.clear();
    }
    // A flash with the decoder's CV block replaced.
    std::vector<std::uint8_t> withCvBlock(std::vector<std::uint8_t> flash, const std::vector<std::uint8_t>& block) {
        std::copy(block.begin(), block.end(), flash.begin() + std::ptrdiff_t(cvBlock()) * 512);
        return flash;
    }
    // Opens the editor on the decoder in the tester as it is; the offers answered "Ja" where yes says so.
    void openAnswering(const std::function<bool(const QString&)>& yes) {
        env.boxes->boxes.clear();
        env.boxes->onBox = [yes](const plat::ScriptedMessageBoxes::Box& b) {
            if (b.title != "CV-Block zurückschreiben?") return 0;
            return yes(b.prompt) ? int(plat::vbYes) : int(plat::vbNo);
        };
        tester().clearLog();
        main().MV2Menu->trigger();
        env.boxes->onBox = nullptr;
    }
    QString offer(const std::vector<std::uint8_t>& block) { return keptQuestion(block, kAskWriteNow); }
};

// "beenden" failed, the user kept the editor and reloads from the decoder: the reload's bootloader request
// writes CV254..CV256 into the erased block, which still names no type. The editor keeps its values and
// the knowledge that the block is empty, and the next "beenden" writes the user's block whole.
TEST_F(KeptBlock, TheReloadOfAnEmptiedBlockKeepsTheEditorsValues) {
    const auto written = closeFailsAfterTheErase(plat::vbNo);
    ASSERT_TRUE(win().Visible());
    ASSERT_EQ(held(), kErased);
    const BlockArray before = form().CVImage;
    env.boxes->boxes.clear();

    win().AusDecMenu->trigger();

    EXPECT_EQ(prompts(), QStringList{kReadEmpty});
    EXPECT_NE(held(), kErased) << "the request values are in the block";
    EXPECT_TRUE(win().Visible());
    EXPECT_TRUE(win().DatenGeladen);
    EXPECT_EQ(win().ctl<plat::TextBox>("CV_Txt", 3).Text(), "9");
    EXPECT_TRUE(form().CVImage == before);
    EXPECT_TRUE(dec().block_empty(cvBlock()));

    // A write that fails before its erase still says the block is empty.
    tester().setLineLost(true);
    env.boxes->boxes.clear();
    win().ZumDecMenu->trigger();
    EXPECT_EQ(prompts().last(), kNowEmpty);
    tester().setLineLost(false);

    env.boxes->boxes.clear();
    win().BeendenMenu->trigger();
    EXPECT_TRUE(prompts().isEmpty()) << prompts().join("|").toStdString();
    EXPECT_FALSE(win().Visible());
    EXPECT_EQ(held(), written);
    EXPECT_FALSE(QFile::exists(keptPath()));
}

// The user closed the editor anyway ("Ja"): the next opening cannot identify the decoder and offers the
// kept block. "Nein" keeps it for later; "Ja" writes it, and the decoder is identified and read again.
TEST_F(KeptBlock, AnEmptiedBlockIsOfferedAtTheNextOpeningAndWrittenBack) {
    const auto written = closeFailsAfterTheErase(plat::vbYes);
    ASSERT_FALSE(win().Visible());
    EXPECT_EQ(env.boxes->boxes.back().prompt, kCloseEmpty);
    ASSERT_EQ(held(), kErased);
    ASSERT_TRUE(QFile::exists(keptPath()));

    for (const int answer : {plat::vbNo, plat::vbYes}) {
        SCOPED_TRACE(answer == plat::vbYes ? "Ja, after a restart" : "Nein");
        if (answer == plat::vbYes) {
            // A new run knows nothing of the decoder's bootloader but what the offer finds out.
            env.restart();
            testsupport::connectTester(env);
            fillTypes(dec());
            main().Show();
        }
        env.boxes->boxes.clear();
        env.boxes->answers = {plat::vbOK, plat::vbOK, answer};
        tester().clearLog();
        main().MV2Menu->trigger();

        QStringList want = {kEmptyBlock, kNotRead, offer(written)};
        if (answer == plat::vbYes) want << kWrittenBack;
        EXPECT_EQ(prompts(), want);
        EXPECT_FALSE(win().Visible());
        expectBackInMain();
        if (answer == plat::vbYes) {
            EXPECT_EQ(held(), written);
        } else {
            // Only the identification's CV31/CV32 went into the empty block.
            for (int n = 261; n <= 272; ++n) EXPECT_EQ(held()[n - 1], 0xFF) << "CV" << n;
        }
        EXPECT_EQ(QFile::exists(keptPath()), answer == plat::vbNo);
    }

    env.boxes->boxes.clear();
    main().MV2Menu->trigger();
    EXPECT_TRUE(prompts().isEmpty()) << prompts().join("|").toStdString();
    EXPECT_TRUE(win().DatenGeladen);
    EXPECT_EQ(win().ctl<plat::TextBox>("CV_Txt", 3).Text(), "9");
}

// The offer's "Ja" writes kept values into whatever decoder the user names: Enter alone is "Nein" and writes
// nothing; only the identification's pointer CVs reach the decoder.
TEST_F(KeptBlock, EnterAtTheOfferWritesNothing) {
    closeFailsAfterTheErase(plat::vbYes);
    ASSERT_EQ(held(), kErased);
    const auto before = tester().flash();
    const QByteArray kept = env.readFile("Conf/lastcvblock.inf");
    env.boxes->boxes.clear();
    main().MV2Menu->trigger();  // every box answered by its default button

    const auto offered = std::find_if(env.boxes->boxes.begin(), env.boxes->boxes.end(),
                                      [](const auto& b) { return b.title == "CV-Block zurückschreiben?"; });
    ASSERT_NE(offered, env.boxes->boxes.end()) << prompts().join("|").toStdString();
    EXPECT_EQ(offered->style, plat::vbYesNo | plat::vbQuestion | plat::vbDefaultButton2);
    auto after = tester().flash();
    const std::size_t own = std::size_t(cvBlock()) * 512;
    for (const std::size_t cv : {31u, 32u}) after[own + cv - 1] = before[own + cv - 1];
    EXPECT_TRUE(after == before) << "the decoder's flash changed";
    EXPECT_EQ(env.readFile("Conf/lastcvblock.inf"), kept);
    expectBackInMain();
}

// The file is written whole or not at all, and an entry that does not read whole is never offered.
TEST_F(KeptBlock, TheKeptFileIsReplacedWholeAndReadAsUntrusted) {
    const BlockArray cv = asCvs(tester().cvBlock());
    const QStringList good = keptblock::lines({117, cv});
    ASSERT_TRUE(keptblock::parse(good));
    ASSERT_EQ(keptblock::parse(good)->kept.size(), 1u);
    EXPECT_EQ(keptblock::parse(good)->kept.front().cv, cv);
    EXPECT_TRUE(keptblock::parse(good)->damaged.empty());

    const auto edited = [&](const std::function<void(QStringList&)>& edit) {
        QStringList l = good;
        edit(l);
        return l;
    };
    struct Case {
        const char* what;
        QStringList lines;
    };
    // Another header: nothing of the file is this file's.
    const QStringList otherHeader = edited([](QStringList& l) { l[0] = "\"CV-Datei\""; });
    EXPECT_FALSE(keptblock::parse(otherHeader));
    const std::vector<Case> broken = {
        {"a block number beyond a byte", edited([](QStringList& l) { l[1] = "300"; })},
        {"a value beyond a byte", edited([](QStringList& l) { l[2].replace(QRegularExpression("^\\d+"), "256"); })},
        {"a negative value", edited([](QStringList& l) { l[2].replace(QRegularExpression("^\\d+"), "-1"); })},
        {"a value that is no number", edited([](QStringList& l) { l[5].replace(QRegularExpression("^\\d+"), "x"); })},
        {"an empty value", edited([](QStringList& l) { l[5].replace(QRegularExpression("^\\d+"), ""); })},
        {"a value missing", edited([](QStringList& l) { l.removeLast(); })},
        {"a value too many", edited([](QStringList& l) { l.last() += ",1"; })},
    };
    for (const auto& c : broken) {
        SCOPED_TRACE(c.what);
        const auto read = keptblock::parse(c.lines);
        ASSERT_TRUE(read);
        EXPECT_TRUE(read->kept.empty());
        ASSERT_EQ(read->damaged.size(), 1u);
        EXPECT_EQ(read->damaged.front().first, 2) << "the entry's lines are named from its block number on";
    }

    // Read through the program: only a block of a listed type in that type's CV block is offered.
    const auto offered = [&](const QStringList& lines) {
        env.writeFile("Conf/lastcvblock.inf", plat::JoinLinesCrLf(lines));
        return !dec().kept().blocks().empty();
    };
    EXPECT_TRUE(offered(good));
    EXPECT_FALSE(offered(keptblock::lines({57, cv}))) << "a 64 KB type's block where a 32 KB one lies";
    BlockArray unknown = cv;
    unknown[261] = 99;
    EXPECT_FALSE(offered(keptblock::lines({117, unknown})));
    EXPECT_FALSE(offered(otherHeader));
    EXPECT_FALSE(offered(broken.front().lines));

    // A write that cannot replace the file leaves no older block behind to be taken for it.
    ASSERT_TRUE(offered(good));
    QFile::remove(keptPath());
    QDir().mkpath(keptPath());  // a folder in the file's place: nothing can be written there
    ASSERT_NO_FATAL_FAILURE(openLoaded());
    refuseData();
    env.boxes->answers = {plat::vbOK, plat::vbOK, plat::vbYes};
    win().BeendenMenu->trigger();
    tester().clearKnobs();
    EXPECT_TRUE(prompts().contains(kCloseEmpty.left(kCloseEmpty.indexOf(kCvKept)) + "\nEditor trotzdem schließen?"))
        << prompts().join("|").toStdString();
    EXPECT_EQ(env.boxes->boxes[1].title, "Dateifehler");
}

// Two decoders of one type lose their CV blocks by failed writes, with the program started again between:
// each block is kept apart, each is offered by its serial number, and each decoder gets its own values back.
TEST_F(KeptBlock, TwoDecodersOfOneTypeEachGetTheirOwnValuesBack) {
    ASSERT_NO_FATAL_FAILURE(openOnDecoder(0x21));
    const auto valuesA = failTheClose(plat::vbYes, 9);
    const auto flashA = tester().flash();
    ASSERT_EQ(held(), kErased);

    env.restart();
    testsupport::connectTester(env);
    fillTypes(dec());
    main().Show();
    ASSERT_NO_FATAL_FAILURE(openOnDecoder(0x99));
    const auto valuesB = failTheClose(plat::vbYes, 5);
    const auto flashB = tester().flash();
    ASSERT_EQ(held(), kErased);
    ASSERT_EQ(dec().kept().blocks().size(), 2u) << "B's block replaced A's";

    // A is back: B's block, the newer, is offered first; the user names A's.
    ASSERT_TRUE(tester().setFlash(flashA));
    tester().reset();
    openAnswering([&](const QString& p) { return p == offer(valuesA); });
    EXPECT_EQ(prompts(), (QStringList{kEmptyBlock, kNotRead, offer(valuesB), offer(valuesA), kWrittenBack}));
    EXPECT_TRUE(tester().flash() == withCvBlock(flashA, valuesA)) << "A's flash is not A's with its own values";
    ASSERT_EQ(dec().kept().blocks().size(), 1u);
    EXPECT_EQ(decoderinfo::serial_text(dec().kept().blocks().front().cv).right(2), "99") << "B's block stays kept";

    ASSERT_TRUE(tester().setFlash(flashB));
    tester().reset();
    openAnswering([](const QString&) { return true; });
    EXPECT_EQ(prompts(), (QStringList{kEmptyBlock, kNotRead, offer(valuesB), kWrittenBack}));
    EXPECT_TRUE(tester().flash() == withCvBlock(flashB, valuesB)) << "B's flash is not B's with its own values";
    EXPECT_FALSE(QFile::exists(keptPath())) << "the file goes with its last block";
}

// While the folder takes no larger file (a full disk), a second decoder's keep fails: the first decoder's
// block stays in the file byte for byte, and the words name the decoder whose values are not saved.
TEST_F(KeptBlock, AKeepThatCannotBeWrittenLeavesTheOtherDecodersBlock) {
    ASSERT_NO_FATAL_FAILURE(openOnDecoder(0x21));
    failTheClose(plat::vbYes, 9);
    const QByteArray keptA = env.readFile("Conf/lastcvblock.inf");
    ASSERT_FALSE(keptA.isEmpty());

    ASSERT_NO_FATAL_FAILURE(openOnDecoder(0x99));
    const auto blockB = held();
    {
        // Files may not grow beyond what the kept file holds now.
        struct FileSizeLimit {
            rlimit was{};
            explicit FileSizeLimit(rlim_t bytes) {
                std::signal(SIGXFSZ, SIG_IGN);
                getrlimit(RLIMIT_FSIZE, &was);
                rlimit now = was;
                now.rlim_cur = bytes;
                setrlimit(RLIMIT_FSIZE, &now);
            }
            ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &was); }
        } limit(rlim_t(keptA.size()));
        failTheClose(plat::vbYes, 5);
    }
    EXPECT_EQ(env.readFile("Conf/lastcvblock.inf"), keptA);
    const auto fileBox = std::find_if(env.boxes->boxes.begin(), env.boxes->boxes.end(),
                                      [](const auto& b) { return b.title == "Dateifehler"; });
    ASSERT_NE(fileBox, env.boxes->boxes.end()) << prompts().join("|").toStdString();
    EXPECT_TRUE(fileBox->prompt.contains("Art.Nr.  64101 mit der Seriennummer " + decoderinfo::serial_text(asCvs(blockB)) +
                                         " sind nicht gespeichert"))
        << fileBox->prompt.toStdString();
    EXPECT_TRUE(fileBox->prompt.endsWith("Gespeicherte Werte anderer Decoder bleiben erhalten."));
    EXPECT_EQ(prompts().last(), kCloseEmpty.left(kCloseEmpty.indexOf(kCvKept)) + "\nEditor trotzdem schließen?")
        << "the words claim B's values are kept";
}

// Decoders A and B kept, and the file spoiled: C's failed write keeps C's block beside every good one and
// says which lines it dropped, and A's block is offered when A is back. A file of which nothing can be read
// is never replaced, not by C's keep nor by a whole decoder's write, and the words say C's values are not
// saved.
TEST_F(KeptBlock, ADamagedOrUnreadableFileCostsNoGoodBlockUnsaid) {
    tester().loadProfile(sim::Profile::Default);
    const auto keptOf = [this](std::uint8_t serial, std::uint8_t cv3) {
        std::vector<std::uint8_t> b = tester().cvBlock();
        b[264] = serial;
        b[2] = cv3;
        b[253] = b[254] = b[255] = 255;
        return b;
    };
    const auto blockA = keptOf(0x21, 11), blockB = keptOf(0x99, 12);
    const auto asKept = [](const std::vector<std::uint8_t>& b) { return keptblock::Kept{117, asCvs(b)}; };
    const QStringList entryA = keptblock::lines(asKept(blockA));                    // lines 1..34
    const QStringList entryB = keptblock::lines(asKept(blockB)).mid(1);             // 33 lines
    const QStringList third = keptblock::lines(asKept(keptOf(0x55, 13))).mid(1);  // 33 lines
    QStringList outOfRange = third;
    outOfRange[5].replace(QRegularExpression("^\\d+"), "300");
    const QString kCloseNotKept = kCloseEmpty.left(kCloseEmpty.indexOf(kCvKept)) + "\nEditor trotzdem schließen?";
    const auto fileBox = [this](const QString& text, const QString& reason) {
        return text + QChar(13) + QDir::toNativeSeparators(keptPath()) + QChar(13) + reason;
    };
    const auto dropped = [&](const QString& lines) {
        return fileBox("Nicht lesbare Zeilen der Datei wurden beim Schreiben weggelassen!",
                       "Weggelassen: " + lines + ". Die lesbaren gespeicherten CV-Blöcke bleiben erhalten.");
    };

    struct Case {
        const char* what;
        QStringList lines;  // none: a folder in the file's place
        QString droppedBox;  // empty: nothing of the file can be read
    };
    const std::vector<Case> cases = {
        {"a third entry cut short", entryA + entryB + third.mid(0, 20), dropped("Zeilen 68 bis 87")},
        {"a value of 300 in an entry between A and B", entryA + outOfRange + entryB, dropped("Zeilen 35 bis 67")},
        {"a stray line at the end", entryA + entryB + QStringList{"1,2"}, dropped("Zeile 68")},
        {"a file past the size limit", entryA + entryB + QStringList{QString(KeptCvStore::MaxFileBytes, 'x')}, {}},
        {"a folder in the file's place", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(keptPath());
        QDir(keptPath()).removeRecursively();
        if (c.lines.isEmpty()) QDir().mkpath(keptPath());
        else env.writeFile("Conf/lastcvblock.inf", plat::JoinLinesCrLf(c.lines));
        const QByteArray before = env.readFile("Conf/lastcvblock.inf");
        const bool readable = !c.droppedBox.isEmpty();

        ASSERT_NO_FATAL_FAILURE(openOnDecoder(0x77));
        const auto blockC = failTheClose(plat::vbYes, 5);
        ASSERT_EQ(held(), kErased);
        const auto fileBoxes = [&] {
            QStringList shown;
            for (const auto& b : env.boxes->boxes)
                if (b.title == "Dateifehler") shown << b.prompt;
            return shown;
        };
        if (readable) {
            EXPECT_EQ(fileBoxes(), QStringList{c.droppedBox});
            EXPECT_EQ(prompts().last(), kCloseEmpty);
            EXPECT_EQ(env.readFile("Conf/lastcvblock.inf"),
                      plat::JoinLinesCrLf(keptblock::lines(std::vector{asKept(blockA), asKept(blockB), asKept(blockC)})));

            // A is back: the offers go newest first, and A's own values are written into A.
            openAnswering([&](const QString& p) { return p == offer(blockA); });
            EXPECT_EQ(prompts(), (QStringList{kEmptyBlock, kNotRead, offer(blockC), offer(blockB), offer(blockA),
                                              kWrittenBack}));
            EXPECT_EQ(held(), blockA);
            EXPECT_EQ(env.readFile("Conf/lastcvblock.inf"),
                      plat::JoinLinesCrLf(keptblock::lines(std::vector{asKept(blockB), asKept(blockC)})));
            continue;
        }
        EXPECT_EQ(fileBoxes(),
                  QStringList{fileBox("Datei konnte nicht gelesen werden!",
                                      "Die Werte des leeren CV-Blocks des Decoders Art.Nr.  64101 mit der Seriennummer " +
                                          decoderinfo::serial_text(asCvs(blockC)) +
                                          " sind nicht gespeichert, nur bis zum Schließen des Fensters im Programm. Die "
                                          "Datei wird nicht ersetzt: was sie enthält, bleibt, wie es ist.")});
        EXPECT_EQ(prompts().last(), kCloseNotKept) << "the words claim C's values are kept";
        EXPECT_TRUE(dec().kept().blocks().empty());

        // A whole decoder read and written back, its kept block (if the file holds one) to be dropped.
        ASSERT_NO_FATAL_FAILURE(openOnDecoder(0x21));
        win().BeendenMenu->trigger();
        EXPECT_FALSE(win().Visible()) << prompts().join("|").toStdString();
        EXPECT_TRUE(prompts().isEmpty()) << prompts().join("|").toStdString();
        EXPECT_EQ(QFileInfo(keptPath()).isDir(), c.lines.isEmpty());
        EXPECT_EQ(env.readFile("Conf/lastcvblock.inf"), before);
    }
}

// The way back is offered only for a decoder whose identification read CV261..CV264 as 255, and its "Ja"
// writes only into that decoder's emptied CV block: nothing outside the bytes the identification and the
// bootloader request write into the decoder's own CV block changes. A decoder refused that way is offered
// the next kept block at once.
TEST_F(KeptBlock, TheWayBackWritesOnlyIntoAnEmptiedBlockOfTheDecoderInTheTester) {
    tester().loadProfile(sim::Profile::Flash32);
    std::vector<std::uint8_t> small = tester().cvBlock();
    small[0] = 42;
    tester().loadProfile(sim::Profile::Default);
    std::vector<std::uint8_t> other = tester().cvBlock();
    other[264] = 0x99;
    other[0] = 43;
    const auto asKept = [](int blockNr, const std::vector<std::uint8_t>& block) {
        return keptblock::Kept{blockNr, asCvs(block)};
    };
    const QByteArray keptFile =
        plat::JoinLinesCrLf(keptblock::lines(std::vector{asKept(117, other), asKept(57, small)}));
    const auto notThis = [](const std::vector<std::uint8_t>& block, int art) {
        return "Der Decoder im Tester ist nicht der Decoder Art.Nr.  " + QString::number(art) +
               " mit der Seriennummer " + decoderinfo::serial_text(asCvs(block)) +
               ": er hat keinen leeren CV-Block, wo dieser Decoder ihn hat.\nEs wurde nichts geschrieben, der "
               "Decoder wurde nicht verändert. Die Werte bleiben gespeichert.";
    };
    const auto emptyCvBlock = [this] {
        for (int i = 0; i < 512; ++i) tester().setCvBlockByte(i, 0xFF);
    };
    struct Case {
        const char* what;
        sim::Profile profile;
        std::function<void()> spoil;
        const std::vector<std::uint8_t>* yesTo;  // the kept block the user names; none: no offer is made
        QStringList last;                        // the prompts from the refusal on
    };
    const std::vector<Case> cases = {
        {"a 32 KB decoder's block towards a 64 KB decoder with an emptied CV block", sim::Profile::Default,
         emptyCvBlock, &small, {notThis(small, 32101), offer(other)}},
        {"a 64 KB decoder's block towards a 32 KB decoder with an emptied CV block", sim::Profile::Flash32,
         emptyCvBlock, &other, {notThis(other, 64101)}},
        {"a whole decoder of the kept type whose block read broke off", sim::Profile::Default,
         [this] {
             tester().addKnob({.kind = sim::KnobKind::NoAnswer, .sel = {.family = sim::Family::BlockRead, .every = true}});
         },
         nullptr, {kNotRead}},
        {"a 32 KB decoder identified whose block read broke off", sim::Profile::Flash32,
         [this] {
             tester().addKnob({.kind = sim::KnobKind::NoAnswer, .sel = {.family = sim::Family::BlockRead, .every = true}});
         },
         nullptr, {kNotRead}},
        {"a decoder of a type the list does not know", sim::Profile::Default,
         [this] { tester().setCvBlockByte(260, 99); }, nullptr, {kNotRead}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        env.writeFile("Conf/lastcvblock.inf", keptFile);
        tester().loadProfile(c.profile);
        c.spoil();
        const auto before = tester().flash();

        openAnswering([&](const QString& p) { return c.yesTo && p == offer(*c.yesTo); });
        tester().clearKnobs();

        // A decoder refused as not the one named is offered the next kept block at once.
        EXPECT_EQ(prompts().mid(prompts().size() - c.last.size()), c.last) << prompts().join("|").toStdString();
        EXPECT_EQ(prompts().filter("Ist dies der Decoder im Tester").isEmpty(), c.yesTo == nullptr)
            << prompts().join("|").toStdString();
        auto after = tester().flash();
        const std::size_t own = std::size_t(cvBlock()) * 512;
        for (const std::size_t cv : {31u, 32u, 254u, 255u, 256u}) after[own + cv - 1] = before[own + cv - 1];
        EXPECT_TRUE(after == before) << "the decoder's flash changed";
        EXPECT_EQ(env.readFile("Conf/lastcvblock.inf"), keptFile);
        expectBackInMain();
    }
}

}  // namespace
