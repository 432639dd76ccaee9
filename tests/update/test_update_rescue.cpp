// The rescue of an interrupted update: both questions, the bootloader search, the finished update, and
// which paths keep the record pending.
#include "test_update_support.h"

#include "platform/TextFile.h"
#include "update/KeptCvBlock.h"

using namespace updtest;

namespace {

const QString kQuestion = "Soll versucht werden den Decoder Art.Nr.  64101\n mit der Software-Version  12 zu retten?";
const QString kLoad = "Soll die Software-Version 14 geladen werden?";

class Rescue : public UpdateTest {
protected:
    // An update of the 64 KB decoder that broke off after its first block; then the next run's
    // identification found the decoder in its bootloader.
    void SetUp() override {
        UpdateTest::SetUp();
        prepare(64, 5, true);
        img = image(64);
        want = expectedFlash(img, 64);
        placeIdu(64, img);
        ASSERT_TRUE(upd().save_lastupdate());
        pending = record();
        loadIdu(64);
        tester().addKnob({.kind = sim::KnobKind::ForcedReply,
                          .sel = {.family = sim::Family::DataPhase, .command = 5, .nth = 3},
                          .arg = 0});
        ASSERT_FALSE(upd().send_update_data("Update laden"));
        tester().clearKnobs();
        ASSERT_FALSE(tester().applicationValid());
        tester().reset();

        // The next identification: the menu erases the image, and the decoder, without an application,
        // answers the programming track with "keine Antwort".
        cvImage().fill(0);
        dec().ArtNr = 0;
        int status = 0;
        dec().find_decoder_type(status);
        ASSERT_EQ(status, 2);
        dec().BlockAnzahl = 0;
        dec().UpdateFileName.clear();
        upd().FlashImage.fill(0);
        windowsOff();
        env.boxes->boxes.clear();
        tester().clearLog();
    }
    // The next case of a table starts from the same broken decoder with the record pending again.
    template <class Flash>
    void startAgain(const Flash& broken) {
        ASSERT_TRUE(tester().setFlash(broken));
        tester().reset();
        env.writeFile("Conf/lastupdate.inf", pending);
        tester().clearKnobs();
        tester().clearLog();
        env.boxes->boxes.clear();
        windowsOff();
    }
    // The ending every path takes: editor closed, windows back, wait window gone, power on.
    // While an editor read runs, the main window and its frames are off.
    void windowsOff() {
        prg().Formular().CVWinGeladen = true;  // the editor is open; its own read is not the subject here
        auto& main = prg().MainWin();
        main.show_cv_editor();
        prg().CVWin().setEnabled(false);
        main.SpeedSlider->setValue(40);
    }
    void expectEnding() {
        auto& main = prg().MainWin();
        EXPECT_TRUE(main.Enabled());
        EXPECT_TRUE(main.FahrpultFrame->Enabled());
        EXPECT_TRUE(main.ProgFrame->Enabled());
        EXPECT_EQ(main.SpeedSlider->Value(), 127);
        EXPECT_FALSE(main.TimerWait.Enabled());
        EXPECT_FALSE(prg().WaitWin().Visible());
        EXPECT_FALSE(prg().CVWin().Visible());
        EXPECT_TRUE(prg().CVWin().Enabled());
        EXPECT_EQ(tester().mode(), 0);
        EXPECT_TRUE(tester().track());
    }
    // The decoder's CV block as a finished rescue leaves it: its own values, the new version in CV7 and 255
    // in CV254..CV256.
    void expectOwnBlockRescued(const std::vector<std::uint8_t>& ownBefore) {
        const auto block = tester().cvBlock();
        for (int n = 1; n <= 512; ++n) {
            const int expected = n == 7 ? 14 : (n >= 254 && n <= 256) ? 255 : ownBefore[n - 1];
            ASSERT_EQ(block[n - 1], expected) << "CV" << n;
        }
    }
    int syncs() {
        const auto c = tester().channelCommands();
        return int(std::count(c.begin(), c.end(), std::pair<int, int>{9, 9}));
    }

    idu::Image img, want;
    QByteArray pending;
};

TEST_F(Rescue, FinishesTheUpdateAndClearsTheRecord) {
    std::vector<int> modes;
    tester().addHook({.family = sim::Family::Command, .command = 9, .parameter = 9, .every = true},
                     [&](const sim::LogEntry&) {
                         if (modes.size() < 3) modes.push_back(tester().mode());
                     });
    upd().rescue_update();

    ASSERT_EQ(env.boxes->boxes.size(), 2u) << prompts().join(" | ").toStdString();
    EXPECT_EQ(env.boxes->boxes[0].prompt, kQuestion);
    EXPECT_EQ(env.boxes->boxes[0].style, plat::vbYesNo);
    EXPECT_EQ(env.boxes->boxes[0].title, "Update gescheitert?");
    EXPECT_EQ(env.boxes->boxes[1].prompt, kLoad);
    EXPECT_EQ(env.boxes->boxes[1].style, plat::vbYesNo);
    EXPECT_EQ(env.boxes->boxes[1].title, "");
    // The search answers at once in mode 1, the first mode of a rescue.
    EXPECT_EQ(modes.front(), 1);

    EXPECT_TRUE(flashEquals(want, 117));
    EXPECT_TRUE(tester().applicationValid());
    EXPECT_EQ(tester().cv(7), 14);
    for (int n : {254, 255, 256}) EXPECT_EQ(tester().cvBlock()[n - 1], 255) << n;
    EXPECT_EQ(cvImage()[7], 14);
    EXPECT_EQ(prg().CVWin().CV7_Label->Caption(), "14");
    EXPECT_EQ(dec().ArtNr, 64101);
    EXPECT_EQ(dec().BlockAnzahl, 117);
    EXPECT_EQ(record(), clearedRecord());
    expectEnding();
}

TEST_F(Rescue, PathsThatEndEarly) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::deque<int> answers;
        QStringList boxes;
        bool keepsRecord;
        bool transferStarted;
    };
    const QString idu = QString("Conf/") + k64.file;
    const std::vector<Case> cases = {
        {"declined", [] {}, {plat::vbNo}, {kQuestion}, false, false},
        {"bootloader silent", [this] { tester().setNeverReachable(true); }, {},
         {kQuestion, "Bootloader konnte nicht gestartet werden!"}, true, false},
        {"record not in the list",
         [this] { env.writeFile("Conf/lastupdate.inf", " 99 \r\n 99 \r\n 99 \r\n 99 \r\n 64101 \r\n 12 \r\n"); }, {},
         {kQuestion, "Daten in Decoderdatenbank falsch!"}, false, false},
        {"version declined", [] {}, {plat::vbYes, plat::vbNo}, {kQuestion, kLoad}, false, false},
        {"update file missing", [&] { QFile::remove(env.file(idu)); }, {},
         {kQuestion, kLoad, "Update File existiert nicht!"}, true, false},
        {"update file is a boot file", [&] { env.writeFile(idu, idu::bootFile(img, 123)); }, {},
         {kQuestion, kLoad, "Falsches Fileformat!"}, true, false},
        {"update file for another decoder",
         [&] { env.writeFile(idu, idu::appFile(img, 117, "64999", 14)); }, {},
         {kQuestion, kLoad, "Diese Update ist nicht für den Decoder geeignet!"}, true, false},
        {"transfer fails",
         [this] {
             tester().addKnob({.kind = sim::KnobKind::ForcedReply,
                               .sel = {.family = sim::Family::DataPhase, .command = 5, .nth = 4},
                               .arg = 0});
         }, {},
         {kQuestion, kLoad, "Fehler bei der Übertragung der Daten zum Decoder", kBrokenRescued}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh pending state for each path.
        env.writeFile("Conf/lastupdate.inf", pending);
        placeIdu(64, img);
        tester().setNeverReachable(false);
        tester().clearKnobs();
        tester().clearLog();
        env.boxes->boxes.clear();
        windowsOff();
        c.arrange();
        env.boxes->answers = c.answers;

        upd().rescue_update();

        EXPECT_EQ(prompts(), c.boxes);
        EXPECT_EQ(record(), c.keepsRecord ? pending : clearedRecord());
        const auto cmds = tester().channelCommands();
        EXPECT_EQ(std::count(cmds.begin(), cmds.end(), std::pair<int, int>{10, 0}), c.transferStarted ? 1 : 0);
        EXPECT_FALSE(tester().applicationValid());
        expectEnding();
    }
}

// After a restart, or after another decoder was read, the variant flag in memory is not this decoder's:
// whether the list names a stem that needs "mfx.idu" or "dcc.idu" must come from the pending record's type.
TEST_F(Rescue, VariantQuestionFollowsTheRecordedType) {
    const QString variant = "            Velk ArtNr. nicht eindeutig!          \n"
                            "          ja=MFX oder nein=DCC Decodertyp\n"
                            "                abbrechen = kein Update  ";
    const QByteArray file = idu::appFile(img, 117, QString::number(k64.artNr), k64.version);
    env.writeFile("Conf/KV64T_mfx.idu", file);
    struct Case {
        const char* what;
        const char* field7;
        const char* field15;
        int flagLeftInMemory;
        std::deque<int> answers;
        QStringList boxes;
    };
    const std::vector<Case> cases = {
        {"shared article number, flag of a plain decoder", "2", "KV64T_", 0,
         {plat::vbYes, plat::vbYes, plat::vbYes}, {kQuestion, kLoad, variant}},
        {"plain decoder, flag of a shared one", "0", k64.file, 2, {plat::vbYes, plat::vbYes}, {kQuestion, kLoad}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        env.writeFile("Conf/lastupdate.inf", pending);
        placeIdu(64, img);
        auto erased = tester().flash();  // the decoder still without firmware, its CV block kept
        std::fill(erased.begin(), erased.begin() + 117 * 512, 0xFF);
        ASSERT_TRUE(tester().setFlash(erased));
        dec().DecTab[1][7] = c.field7;
        dec().DecTab[1][15] = c.field15;
        dec().DecFlagCV12Bit5 = c.flagLeftInMemory;
        env.boxes->boxes.clear();
        env.boxes->answers = c.answers;
        windowsOff();

        upd().rescue_update();

        EXPECT_EQ(prompts(), c.boxes);
        EXPECT_TRUE(flashEquals(want, 117));
        EXPECT_EQ(record(), clearedRecord());
        expectEnding();
    }
}

// The update takes the decoder's identification, serial number and production time from the decoder's own
// CV block. Until the transfer is through the decoder has no application, so a read that must enter the
// bootloader again finds it by the search alone; a read that cannot be made stops the rescue before
// anything is erased, and the record stays pending for the next try.
TEST_F(Rescue, TheDecodersOwnBlockIsReadBeforeAnythingIsErased) {
    const QString unread = "Die Kenndaten des Decoders (Typ, Seriennummer, Herstelldatum) konnten nicht gelesen "
                           "werden!\nDer Decoder wurde nicht verändert. Die Rettung wird beim nächsten Lesen des "
                           "Decoders wieder angeboten.";
    struct Case {
        const char* what;
        sim::Knob fault;
        QStringList boxes;
        bool rescued;
    };
    const std::vector<Case> cases = {
        {"block read unanswered once",
         {.kind = sim::KnobKind::NoAnswer, .sel = {.family = sim::Family::BlockRead}},
         {kQuestion, kLoad},
         true},
        {"block read never answered",
         {.kind = sim::KnobKind::NoAnswer, .sel = {.family = sim::Family::BlockRead, .every = true}},
         {kQuestion, kLoad, unread},
         false},
        {"sync of the read lost",
         {.kind = sim::KnobKind::LoseMessage, .sel = {.family = sim::Family::Command, .command = 9, .parameter = 9}},
         {kQuestion, kLoad, "LocoNet Cmd wurde nicht übertragen!", unread},
         false},
    };
    const auto broken = tester().flash();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(startAgain(broken));
        // The fault meets the first exchanges after the version question: the read of the decoder's own block.
        env.boxes->onBox = [&](const plat::ScriptedMessageBoxes::Box& b) {
            if (b.prompt == kLoad) tester().addKnob(c.fault);
            return 0;
        };

        upd().rescue_update();
        env.boxes->onBox = nullptr;

        EXPECT_EQ(prompts(), c.boxes);
        if (!env.boxes->boxes.empty()) {
            EXPECT_EQ(env.boxes->boxes.back().style, c.rescued ? plat::vbYesNo : plat::vbCritical);
        }
        EXPECT_TRUE(tester().progAccesses().empty()) << "a decoder without an application was asked on the track";
        expectEnding();
        if (c.rescued) {
            EXPECT_TRUE(flashEquals(want, 117));
            EXPECT_TRUE(tester().applicationValid());
            EXPECT_EQ(record(), clearedRecord());
            continue;
        }
        EXPECT_TRUE(tester().flash() == broken) << "erased or written without the decoder's own block";
        const auto cmds = tester().channelCommands();
        EXPECT_EQ(std::count_if(cmds.begin(), cmds.end(), [](const auto& cmd) { return cmd.first == 10; }), 0);
        EXPECT_EQ(record(), pending);

        // The fault gone, the next rescue finishes the update.
        tester().clearKnobs();
        env.boxes->boxes.clear();
        windowsOff();
        upd().rescue_update();
        EXPECT_EQ(prompts(), (QStringList{kQuestion, kLoad}));
        EXPECT_TRUE(flashEquals(want, 117));
        EXPECT_EQ(record(), clearedRecord());
    }
}

const QString kFirmwareValues =
    "Der CV-Block des Decoders enthält keine Kenndaten dieses Decoders, und keine Werte von ihm sind gespeichert!\n"
    "Der Decodertyp wird aus dem gemerkten Update wiederhergestellt. Adresse und alle Einstellungen erhalten die Werte "
    "der Software; Seriennummer und Herstelldatum konnten nicht erhalten werden.";
const QString kRetryEmpty =
    "Die Daten konnten nicht zum Decoder übertragen werden.\nDer CV-Block des Decoders ist jetzt leer! Bis er neu "
    "geschrieben ist, wird der Decoder nicht erkannt.\nDie neue Software ist im Decoder.\nOhne erneutes Schreiben "
    "bleibt die Rettung vorgemerkt: beim nächsten Lesen des Decoders im CV-Editor wird sie wieder angeboten und "
    "schreibt den CV-Block.\nSoll der CV-Block erneut geschrieben werden?";
const QString kRetryOld = "Die Daten konnten nicht zum Decoder übertragen werden.\nDie neue Software ist im Decoder.\n"
                          "Der Decoder behält seine Daten, meldet aber bis zum nächsten Schreiben die bisherige "
                          "Software-Version.\nSoll der CV-Block erneut geschrieben werden?";

// The rescue's last step writes the CV block back after the firmware. What that write leaves decides the
// ending: a block written clears the record; a block the decoder no longer holds is said, may be written
// again from memory, and keeps the record so the next read offers a rescue that can finish it.
TEST_F(Rescue, TheLastCvBlockWriteIsSaidTriedAgainAndKeepsTheRecordWhileTheBlockIsEmpty) {
    const auto dataRefused = [this] {
        tester().addKnob({.kind = sim::KnobKind::ForcedReply,
                          .sel = {.family = sim::Family::DataPhase, .command = 5, .every = true},
                          .arg = 77});
    };
    // The decoder leaves its bootloader for good: the read after the firmware fails too, and the write
    // never reaches its erase.
    const auto bootloaderGone = [this] { tester().setNeverReachable(true); };
    const QString dataError = "Fehler bei der Übertragung der Daten zum Decoder";
    struct Case {
        const char* what;
        std::function<void()> fault;    // from the read after the firmware on
        std::vector<int> retryAnswers;  // to the question after each failed write; the fault goes at a Yes
        QStringList boxes;              // after the two rescue questions
        bool blockWritten;
    };
    const std::vector<Case> cases = {
        {"erased, written again on Yes", dataRefused, {plat::vbYes}, {dataError, kRetryEmpty}, true},
        {"erased, left empty on No", dataRefused, {plat::vbNo}, {dataError, kRetryEmpty}, false},
        {"read and write refused, kept on No", bootloaderGone, {plat::vbNo},
         {"Kein Ack erhalten!", kRetryOld}, false},
        {"read refused, the copy from before the transfer written on Yes", bootloaderGone, {plat::vbYes},
         {"Kein Ack erhalten!", kRetryOld}, true},
    };
    const auto broken = tester().flash();
    const auto ownBefore = tester().cvBlock();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(startAgain(broken));
        // The first block read is the decoder's own block before the transfer, the second the one after it.
        const int hook = tester().addHook({.family = sim::Family::BlockRead, .nth = 2},
                                          [&](const sim::LogEntry&) { c.fault(); });
        const auto faultGone = [this] {
            tester().clearKnobs();
            tester().setNeverReachable(false);
        };
        std::size_t retries = 0;
        env.boxes->onBox = [&](const plat::ScriptedMessageBoxes::Box& b) {
            if (!b.prompt.endsWith("Soll der CV-Block erneut geschrieben werden?")) return 0;
            const int a = c.retryAnswers.at(std::min(retries++, c.retryAnswers.size() - 1));
            if (a == plat::vbYes) faultGone();
            return a;
        };

        upd().rescue_update();
        env.boxes->onBox = nullptr;
        tester().clearHook(hook);
        faultGone();

        EXPECT_EQ(prompts(), QStringList({kQuestion, kLoad}) + c.boxes) << prompts().join(" | ").toStdString();
        EXPECT_EQ(env.boxes->boxes.back().style, plat::vbYesNo | plat::vbCritical);
        EXPECT_TRUE(flashEquals(want, 117)) << "the firmware is in";
        expectEnding();
        const auto block = tester().cvBlock();
        const bool empty = block == std::vector<std::uint8_t>(512, 0xFF);
        EXPECT_EQ(record(), empty ? pending : clearedRecord()) << "the record is kept exactly while the block is empty";
        if (c.blockWritten) {
            ASSERT_NO_FATAL_FAILURE(expectOwnBlockRescued(ownBefore));
        } else if (!empty) {
            EXPECT_EQ(block[260], ownBefore[260]);
            EXPECT_EQ(block[271], ownBefore[271]) << "the serial number and date kept";
        }

        // The next identification: a decoder with an empty CV block is not recognised; the rescue offered
        // then finishes it with the recorded type.
        dec().ArtNr = 0;
        env.boxes->boxes.clear();
        int status = 0;
        dec().find_decoder_type(status);
        if (!empty) {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(dec().DecIndex, 1);
            continue;
        }
        EXPECT_EQ(status, 99);
        env.boxes->boxes.clear();
        env.boxes->answers = {plat::vbYes, plat::vbYes, plat::vbYes};  // the user names this decoder's block
        windowsOff();
        upd().rescue_update();
        // The block the failed write meant to write was kept: asked for, it is written whole, nothing is lost.
        EXPECT_EQ(prompts(), (QStringList{kQuestion, kLoad, keptQuestion(ownBefore, kAskWithUpdate)}));
        EXPECT_TRUE(flashEquals(want, 117));
        EXPECT_EQ(record(), clearedRecord());
        ASSERT_NO_FATAL_FAILURE(expectOwnBlockRescued(ownBefore));
        EXPECT_FALSE(QFile::exists(env.file("Conf/lastcvblock.inf"))) << "the kept block goes once it is written";
        dec().ArtNr = 0;
        dec().find_decoder_type(status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(dec().DecIndex, 1);
    }
}

// The rescue's last write empties the decoder's CV block and the user answers "Nein": the block it meant
// to write is kept on disk, and the next rescue, in this run or after a restart, writes it whole.
TEST_F(Rescue, ACvBlockTheLastWriteEmptiedComesBackWhole) {
    const auto broken = tester().flash();
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "after a restart" : "in the same run");
        ASSERT_NO_FATAL_FAILURE(startAgain(broken));
        // The user's own settings: a long address, CV29 and a short address of their own.
        for (const auto& [n, v] : std::vector<std::pair<int, int>>{{1, 42}, {17, 0xC3}, {18, 0x21}, {29, 0x26}})
            tester().setCvBlockByte(n - 1, std::uint8_t(v));
        const auto ownBefore = tester().cvBlock();
        const int hook = tester().addHook({.family = sim::Family::BlockRead, .nth = 2}, [this](const sim::LogEntry&) {
            tester().addKnob({.kind = sim::KnobKind::ForcedReply,
                              .sel = {.family = sim::Family::DataPhase, .command = 5, .every = true},
                              .arg = 77});
        });
        env.boxes->onBox = [](const plat::ScriptedMessageBoxes::Box& b) {
            return b.prompt.endsWith("Soll der CV-Block erneut geschrieben werden?") ? plat::vbNo : 0;
        };

        upd().rescue_update();
        env.boxes->onBox = nullptr;
        tester().clearHook(hook);
        tester().clearKnobs();

        ASSERT_EQ(tester().cvBlock(), std::vector<std::uint8_t>(512, 0xFF));
        EXPECT_EQ(prompts().last(), kRetryEmpty);
        EXPECT_EQ(record(), pending);
        EXPECT_TRUE(QFile::exists(env.file("Conf/lastcvblock.inf")));

        if (restart) {
            env.restart();
            testsupport::connectTester(env);
            fillTypes(dec());
        }
        env.boxes->boxes.clear();
        env.boxes->answers = {plat::vbYes, plat::vbYes, plat::vbYes};  // the user names this decoder's block
        windowsOff();
        upd().rescue_update();

        EXPECT_EQ(prompts(), (QStringList{kQuestion, kLoad, keptQuestion(ownBefore, kAskWithUpdate)}));
        EXPECT_TRUE(flashEquals(want, 117));
        ASSERT_NO_FATAL_FAILURE(expectOwnBlockRescued(ownBefore));
        EXPECT_EQ(record(), clearedRecord());
        EXPECT_FALSE(QFile::exists(env.file("Conf/lastcvblock.inf")));
        expectEnding();
    }
}

// An emptied own CV block is no identification, and with nothing kept of this decoder (or the user naming
// none of the kept blocks as this decoder's) the rescue writes the update file's own CV table with the
// recorded type, says that address and settings are the firmware's now, and leaves a decoder the next
// identification recognises. Another decoder's kept block is only asked for, never taken unasked.
TEST_F(Rescue, AnEmptiedOwnBlockTakesTheTypeFromTheRecord) {
    const auto broken = tester().flash();
    std::vector<std::uint8_t> other = tester().cvBlock();
    other[264] ^= 0x5A;  // the same type, another serial number
    other[0] = 42;
    for (const bool otherKept : {false, true}) {
        SCOPED_TRACE(otherKept ? "another decoder's block kept, not named" : "nothing kept");
        ASSERT_TRUE(tester().setFlash(broken));
        tester().reset();
        for (int i = 0; i < 512; ++i) tester().setCvBlockByte(i, 0xFF);
        const auto spoiled = tester().cvBlock();
        if (otherKept) {
            env.writeFile("Conf/lastcvblock.inf", plat::JoinLinesCrLf(keptblock::lines({117, asCvs(other)})));
        }
        const QByteArray keptBefore = env.readFile("Conf/lastcvblock.inf");
        env.writeFile("Conf/lastupdate.inf", pending);
        env.boxes->boxes.clear();
        env.boxes->onBox = [](const plat::ScriptedMessageBoxes::Box& b) {
            return b.title == "CV-Block zurückschreiben?" ? plat::vbNo : 0;
        };
        windowsOff();

        upd().rescue_update();
        env.boxes->onBox = nullptr;

        QStringList want = {kQuestion, kLoad, kFirmwareValues};
        if (otherKept) want.insert(2, keptQuestion(other, kAskWithUpdate));
        EXPECT_EQ(prompts(), want);
        if (otherKept) {
            EXPECT_EQ(env.boxes->boxes[2].style, plat::vbYesNo | plat::vbQuestion | plat::vbDefaultButton2)
                << "a \"Ja\" writes the kept values: Enter must not";
        }
        EXPECT_EQ(env.boxes->boxes.back().style, plat::vbOKOnly | plat::vbExclamation);
        expectEnding();
        // The firmware carries the recorded type and the spoiled block's other bytes, never the image's own.
        idu::Image expected = img;
        const int base = idu::cvBase(117);
        for (int n = 261; n <= 272; ++n) expected[base + n] = n <= 264 ? k64.ids[n - 261] : spoiled[n - 1];
        EXPECT_TRUE(flashEquals(expected, 117));
        const auto block = tester().cvBlock();
        for (int n = 261; n <= 264; ++n) EXPECT_EQ(block[n - 1], k64.ids[n - 261]) << "CV" << n;
        for (int n = 265; n <= 272; ++n) EXPECT_EQ(block[n - 1], spoiled[n - 1]) << "CV" << n;
        EXPECT_EQ(block[6], 14);
        for (int n : {1, 17, 18, 29, 100, 400}) EXPECT_EQ(block[n - 1], img[base + n]) << "CV" << n << ": the firmware's";
        EXPECT_EQ(record(), clearedRecord());
        EXPECT_EQ(env.readFile("Conf/lastcvblock.inf"), keptBefore) << "the other decoder's block stays kept";

        dec().ArtNr = 0;
        int status = 0;
        dec().find_decoder_type(status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(dec().DecIndex, 1);
        QFile::remove(env.file("Conf/lastcvblock.inf"));
    }
}

// A decoder that is not the one of the pending update is not touched: a 64 KB decoder, whole, in the tester
// while a 32 KB update is pending, with its application running (asked for its type before anything else)
// or without one (its block where the 32 KB type keeps its CV block is firmware, or emptied: then its own
// CV block tells), one whose application answers the type reads with an error, and one of the recorded
// size whose CV block names another type. The record stays for the recorded decoder.
TEST_F(Rescue, ADecoderThatIsNotTheRecordedOneIsNotTouched) {
    const idu::Image img32 = image(32);
    placeIdu(32, img32);
    const QByteArray pending32 = QByteArray::number(k32.ids[0]) + " \r\n " + QByteArray::number(k32.ids[1]) +
                                 " \r\n " + QByteArray::number(k32.ids[2]) + " \r\n " +
                                 QByteArray::number(k32.ids[3]) + " \r\n 32101 \r\n 12 \r\n";
    const auto notRecorded = [](int art) {
        const QString a = "Art.Nr.  " + QString::number(art);
        return "Der Decoder im Tester ist nicht der Decoder " + a + " des abgebrochenen Updates!\nDer Decoder "
               "wurde nicht verändert. Die Rettung wird beim nächsten Lesen des Decoders " + a +
               " im CV-Editor wieder angeboten.";
    };
    const QString question32 = "Soll versucht werden den Decoder Art.Nr.  32101\n mit der Software-Version  12 zu retten?";
    const QString load32 = "Soll die Software-Version 15 geladen werden?";
    const auto block57Emptied = [this] { ASSERT_TRUE(tester().setBlock(57, std::vector<std::uint8_t>(512, 0xFF))); };
    struct Case {
        const char* what;
        QByteArray record;
        bool application;
        std::function<void()> spoil;
        QStringList prompts;
    };
    const std::vector<Case> cases = {
        {"64 KB decoder running its application, 32 KB update pending", pending32, true, [] {},
         {question32, notRecorded(32101)}},
        {"64 KB decoder without an application, 32 KB update pending", pending32, false, [] {},
         {question32, load32, notRecorded(32101)}},
        {"64 KB decoder without an application whose block 57 is emptied, 32 KB update pending", pending32, false,
         block57Emptied, {question32, load32, notRecorded(32101)}},
        {"64 KB decoder whose type reads are answered with an error and whose block 57 is emptied", pending32, true,
         [&] {
             block57Emptied();
             tester().addKnob({.kind = sim::KnobKind::ProgStatus,
                               .sel = {.family = sim::Family::ProgRead, .every = true},
                               .arg = 3});
         },
         {question32, "Der Decoder im Tester antwortet auf dem Programmiergleis, nennt aber seinen Decodertyp nicht "
                      "(CV261 bis CV264)!\nDer Decoder wurde nicht verändert. Die Rettung wird beim nächsten Lesen "
                      "des Decoders Art.Nr.  32101 im CV-Editor wieder angeboten."}},
        {"64 KB decoder with an emptied CV block whose block 57 names the 32 KB type", pending, false,
         [this] {
             std::vector<std::uint8_t> small(512, 0xFF);
             for (int k = 0; k < 4; ++k) small[std::size_t(260 + k)] = std::uint8_t(k32.ids[k]);
             ASSERT_TRUE(tester().setBlock(57, small));
             ASSERT_TRUE(tester().setBlock(117, std::vector<std::uint8_t>(512, 0xFF)));
         },
         {kQuestion, kLoad, notRecorded(64101)}},
        {"64 KB decoder whose CV block names the 32 KB type", pending, false,
         [this] {
             for (int k = 0; k < 4; ++k) tester().setCvBlockByte(260 + k, std::uint8_t(k32.ids[k]));
         },
         {kQuestion, kLoad, notRecorded(64101)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tester().clearKnobs();
        tester().loadProfile(sim::Profile::Default);
        tester().setForceApplicationInvalid(!c.application);
        tester().reset();
        c.spoil();
        const auto before = tester().flash();
        env.writeFile("Conf/lastupdate.inf", c.record);
        env.boxes->boxes.clear();
        tester().clearLog();
        windowsOff();

        upd().rescue_update();

        EXPECT_EQ(prompts(), c.prompts) << prompts().join(" | ").toStdString();
        expectEnding();
        EXPECT_EQ(record(), c.record);
        auto after = tester().flash();
        // The check of a running application's type writes the identification's pointer CVs, nothing else.
        const std::size_t cvBase = 117 * 512;
        for (const std::size_t cv : {31u, 32u}) after[cvBase + cv - 1] = before[cvBase + cv - 1];
        EXPECT_TRUE(after == before) << "the decoder's flash changed";
        for (const auto& e : tester().received(sim::Family::Command))
            EXPECT_NE(e.a, 10) << "an erase was sent";
    }
}

// A 32 KB decoder's emptied CV block names no flash size: the 64 KB decoders' CV block place tells it. Its read
// gets no answer on a 32 KB flash, and the rescue goes on only while the bootloader still answers then; a
// line that broke off there stops it before anything is erased.
TEST_F(Rescue, AnEmptied32KbBlockIsRescuedOnlyWhereBlock117IsMissing) {
    tester().loadProfile(sim::Profile::Flash32);
    const idu::Image img32 = image(32);
    placeIdu(32, img32);
    auto broken = tester().flash();
    std::fill(broken.begin(), broken.begin() + 58 * 512, 0xFF);  // no application, the CV block emptied
    const QByteArray pending32 = QByteArray::number(k32.ids[0]) + " \r\n " + QByteArray::number(k32.ids[1]) +
                                 " \r\n " + QByteArray::number(k32.ids[2]) + " \r\n " +
                                 QByteArray::number(k32.ids[3]) + " \r\n 32101 \r\n 12 \r\n";
    const QStringList asked = {
        "Soll versucht werden den Decoder Art.Nr.  32101\n mit der Software-Version  12 zu retten?",
        "Soll die Software-Version 15 geladen werden?"};
    for (const bool lineBroken : {false, true}) {
        SCOPED_TRACE(lineBroken ? "the line broke off at the read of block 117" : "block 117 missing");
        ASSERT_TRUE(tester().setFlash(broken));
        tester().reset();
        env.writeFile("Conf/lastupdate.inf", pending32);
        env.boxes->boxes.clear();
        tester().clearLog();
        // The first block read is the decoder's own block, the second block 117.
        const int hook = tester().addHook({.family = sim::Family::BlockRead, .nth = 2}, [&](const sim::LogEntry&) {
            if (lineBroken) tester().setNeverReachable(true);
        });
        windowsOff();

        upd().rescue_update();
        tester().clearHook(hook);
        tester().setNeverReachable(false);

        expectEnding();
        if (lineBroken) {
            EXPECT_EQ(prompts(), asked + QStringList{"Die Kenndaten des Decoders (Typ, Seriennummer, "
                                                     "Herstelldatum) konnten nicht gelesen werden!\nDer Decoder "
                                                     "wurde nicht verändert. Die Rettung wird beim nächsten Lesen "
                                                     "des Decoders wieder angeboten."});
            EXPECT_TRUE(tester().flash() == broken) << "erased or written without knowing the flash size";
            EXPECT_EQ(record(), pending32);
            continue;
        }
        EXPECT_EQ(prompts(), asked + QStringList{kFirmwareValues});
        idu::Image expected = img32;
        for (int n = 261; n <= 272; ++n) expected[idu::cvBase(57) + n] = n <= 264 ? k32.ids[n - 261] : 0xFF;
        EXPECT_TRUE(flashEquals(expected, 57));
        EXPECT_TRUE(tester().applicationValid());
        EXPECT_EQ(record(), clearedRecord());
    }
}

// A tester that answers nothing ends the search after two rounds, for the rescue's own search and for
// the re-entry by search alone; one that answers without a bootloader is searched all 16 rounds.
TEST_F(Rescue, ASilentTesterEndsTheSearchAfterTwoRounds) {
    tester().addKnob({.kind = sim::KnobKind::NoAnswer,
                      .sel = {.family = sim::Family::Command, .command = 9, .parameter = 9, .every = true}});
    upd().rescue_update();
    EXPECT_EQ(syncs(), 2);
    EXPECT_EQ(prompts(), (QStringList{kQuestion, "Bootloader konnte nicht gestartet werden!"}));
    EXPECT_TRUE(tester().progAccesses().empty()) << "a silent tester was asked on the track";
    EXPECT_EQ(record(), pending);
    expectEnding();
}

// A decoder whose firmware is whole runs its application after the power cycle: the search gets answers
// but no bootloader, and the rescue asks the application for it. A lost answer in the last round does
// not make that tester a silent one.
TEST_F(Rescue, AnApplicationIsAskedForItsBootloaderAlsoWhenTheLastRoundsAnswerIsLost) {
    for (const bool lastLost : {false, true}) {
        SCOPED_TRACE(lastLost ? "the sixteenth answer lost" : "every answer came");
        ASSERT_NO_FATAL_FAILURE(startAgain(want));
        ASSERT_TRUE(tester().applicationValid());
        if (lastLost)
            tester().addKnob({.kind = sim::KnobKind::NoAnswer,
                              .sel = {.family = sim::Family::Command, .command = 9, .parameter = 9, .nth = 16}});
        upd().rescue_update();
        EXPECT_FALSE(tester().progAccesses().empty()) << "the application was not asked for its bootloader";
        const QStringList p = prompts();
        ASSERT_GE(p.size(), 2);
        EXPECT_EQ(p.mid(0, 2), (QStringList{kQuestion, kLoad})) << p.join(" | ").toStdString();
        EXPECT_FALSE(p.contains("Bootloader konnte nicht gestartet werden!"));
        EXPECT_TRUE(tester().applicationValid());
        EXPECT_EQ(record(), clearedRecord()) << "the rescue went through";
        expectEnding();
    }
}

TEST_F(Rescue, SearchRunsSixteenRoundsAlternatingFromModeOne) {
    tester().setNeverReachable(true);
    std::vector<int> modes;
    tester().addHook({.family = sim::Family::Command, .command = 9, .parameter = 9, .every = true},
                     [&](const sim::LogEntry&) { modes.push_back(tester().mode()); });
    std::vector<QString> labels;
    env.boxes->onBox = [&](const plat::ScriptedMessageBoxes::Box&) {
        labels.push_back(prg().WaitWin().WaitLbl.Caption());
        return 0;
    };
    upd().rescue_update();
    ASSERT_EQ(modes.size(), 16u);
    for (std::size_t i = 0; i < modes.size(); ++i) EXPECT_EQ(modes[i], i % 2 == 0 ? 1 : 2) << i;
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[1], QString(16, '#'));
    EXPECT_EQ(record(), pending);
}

// The tester goes away right after the erase of the rescue's last CV block write (the firmware is in); the
// write's re-entry finds it away too. The user's "Ja" to writing the block again is a new try at the
// tester: one back by then gets the block and the program goes on; one still away costs each "Ja" one
// failure, at once.
class RescueTesterAway : public Rescue {
protected:
    void SetUp() override {
        Rescue::SetUp();
        ownBefore = tester().cvBlock();
        tester().addHook({.family = sim::Family::Command, .command = 10, .parameter = 117},
                         [this](const sim::LogEntry&) {
                             tester().addHook({.family = sim::Family::Command, .command = 2, .parameter = 2},
                                              [this](const sim::LogEntry&) {
                                                  tester().setLineLost(true);
                                                  env.port->setDevicePresent(false);
                                                  env.port->failUnderProgram();
                                              });
                         });
    }
    // Answers the question after each failed write: `yes` times "Ja" (`back` brings the tester back, restarted,
    // before the first), then "Nein". Notes the clock at each question.
    void answerRetries(int yes, bool back) {
        env.boxes->onBox = [this, yes, back](const plat::ScriptedMessageBoxes::Box& b) {
            if (!b.prompt.endsWith("Soll der CV-Block erneut geschrieben werden?")) return 0;
            asked.push_back(env.pump->now());
            if (int(asked.size()) > yes) return int(plat::vbNo);
            if (back && asked.size() == 1) {
                env.port->setDevicePresent(true);
                tester().setLineLost(false);
                tester().restart();
            }
            return int(plat::vbYes);
        };
    }
    std::vector<std::uint8_t> ownBefore;
    std::vector<double> asked;
};

TEST_F(RescueTesterAway, ATesterBackBeforeTheAnswerGetsTheCvBlock) {
    answerRetries(1, true);
    upd().rescue_update();
    EXPECT_EQ(prompts(), (QStringList{kQuestion, kLoad, "LocoNet Cmd wurde nicht übertragen!", kRetryEmpty}))
        << prompts().join(" | ").toStdString();
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(prg().BootKom().LN_Fehlerzaehler, 1);
    EXPECT_EQ(env.exit->ends, 0);
    EXPECT_TRUE(prg().serial().portOpen());
    EXPECT_TRUE(flashEquals(want, 117)) << "the firmware is in";
    ASSERT_NO_FATAL_FAILURE(expectOwnBlockRescued(ownBefore));
    EXPECT_EQ(record(), clearedRecord());
    expectEnding();
}

TEST_F(RescueTesterAway, EachAnswerOnATesterStillAwayCostsOneFailureAtOnce) {
    answerRetries(3, false);
    upd().rescue_update();
    const QString lnError = "LocoNet Cmd wurde nicht übertragen!";
    EXPECT_EQ(prompts(), (QStringList{kQuestion, kLoad, lnError, kRetryEmpty, lnError, kRetryEmpty, lnError,
                                      kRetryEmpty, lnError, kRetryEmpty}))
        << prompts().join(" | ").toStdString();
    EXPECT_EQ(prg().BootKom().LN_Fehlerzaehler, 4) << "the write that broke off and one per \"Ja\"; the closing none";
    EXPECT_EQ(env.exit->ends, 0);
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_LT(asked.back() - asked.front(), 0.5) << "a try on the dead port waited for the tester";
    EXPECT_EQ(record(), pending) << "the CV block is empty: the rescue is offered again";
}

TEST_F(Rescue, ClearedRecordDoesNothing) {
    ASSERT_TRUE(upd().clear_lastupdate());
    upd().rescue_update();
    EXPECT_TRUE(prompts().isEmpty());
    EXPECT_TRUE(tester().log().empty());
    EXPECT_TRUE(prg().CVWin().Visible());
    EXPECT_EQ(dec().CV261Wert, -1);
    EXPECT_EQ(dec().ArtNr, 0);
}

}  // namespace
