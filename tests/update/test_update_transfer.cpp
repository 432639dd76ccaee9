// The transfer of a loaded image into the simulated decoder: erases and writes in their order, the
// block-62 special of old bootloaders, the check sum exchange, the progress, and the failures.
#include "test_update_support.h"

#include "cveditor/EditorFixture.h"

using namespace updtest;

namespace {

struct Case {
    int kb;
    int bootVersion;
    bool behaves5;
    int storedVersion;  // the version the update reads and stores
};

std::string caseName(const ::testing::TestParamInfo<Case>& i) {
    return std::to_string(i.param.kb) + "k_v" + std::to_string(i.param.bootVersion) +
           (i.param.bootVersion == 4 && i.param.behaves5 ? "as5" : "");
}

class Transfer : public UpdateTest, public ::testing::WithParamInterface<Case> {};

// The channel commands of one whole update, as the decoder's bootloader must see them.
std::vector<std::pair<int, int>> expectedCommands(const idu::Image& img, int blocks, int version) {
    // The bootloader answers its version and probe before anything is erased.
    std::vector<std::pair<int, int>> c = {{17, 0}, {9, 9}, {1, 10}};
    for (int b = 0; b < blocks; ++b) c.push_back({10, b});
    const auto write = [&](int b) {
        c.insert(c.end(), {{1, 0}, {2, 2}, {3, 0}, {4, 0}, {6, b}});
        if (version >= 5) c.push_back({9, 0xAA});
    };
    const bool old = blocks == 117 && version < 4;
    if (old) write(62);
    c.push_back({9, 9});
    for (int b = 1; b < blocks; ++b) {
        if (old && b == 62) continue;
        if (std::all_of(img.begin() + b * 512, img.begin() + b * 512 + 512, [](int v) { return v == 255; })) continue;
        write(b);
    }
    if (old) write(62);
    write(0);
    int x0 = 0, x1 = 0;
    for (int a = 0; a < blocks * 512; a += 2) x0 ^= img[a], x1 ^= img[a + 1];
    c.insert(c.end(), {{9, 9}, {1, x0}, {4, x1}, {16, blocks - 1}});
    return c;
}

TEST_P(Transfer, WritesTheImageInOrderAndConfirmsTheCheckSum) {
    const Case& p = GetParam();
    const int blocks = blocksFor(p.kb);
    prepare(p.kb, p.bootVersion, p.behaves5);
    const idu::Image img = image(p.kb);
    placeIdu(p.kb, img);
    loadIdu(p.kb);
    const idu::Image want = expectedFlash(img, p.kb);
    tester().clearLog();

    // The progress and the wait window as each block is programmed.
    std::map<int, QString> progress;
    for (int b = 1; b < blocks; ++b)
        tester().addHook({.family = sim::Family::Command, .command = 6, .parameter = b},
                         [this, &progress, b](const sim::LogEntry&) {
                             progress[b] = prg().WaitWin().WaitLbl.Caption();
                             EXPECT_TRUE(prg().WaitWin().Visible());
                             EXPECT_EQ(prg().WaitWin().Caption(), "Update laden");
                             EXPECT_TRUE(prg().MainWin().TimerWait.Enabled());
                         });

    ASSERT_TRUE(upd().send_update_data("Update laden"));
    EXPECT_TRUE(prompts().isEmpty()) << prompts().join(" | ").toStdString();
    EXPECT_EQ(prg().BootKom().bootVersion(), p.storedVersion);
    EXPECT_EQ(tester().channelCommands(), expectedCommands(want, blocks, p.storedVersion));

    EXPECT_TRUE(flashEquals(want, blocks));
    EXPECT_TRUE(tester().applicationValid());
    EXPECT_EQ(cvImage()[7], typeFor(p.kb).version);  // the new version, from the image
    EXPECT_FALSE(prg().WaitWin().Visible());
    EXPECT_FALSE(prg().MainWin().TimerWait.Enabled());

    for (const auto& [b, text] : progress) {
        if (b == 62 && blocks == 117 && p.storedVersion < 4) continue;  // its first write is the marker
        EXPECT_EQ(text, QString::number(plat::RoundHalfEven(b * 100.0 / blocks)) + "%") << b;
    }
    if (blocks == 57) {
        EXPECT_EQ(progress.at(1), "2%");
        EXPECT_EQ(progress.at(56), "98%");
    }
    // Old bootloaders on 64 KB: block 62 marked with 2, 246, 0 before anything else.
    if (blocks == 117 && p.storedVersion < 4) {
        const auto phases = tester().dataPhases();
        ASSERT_GE(phases.size(), 2u);
        const auto& first = phases[1];  // after the probe
        ASSERT_EQ(first.bytes.size(), 512u);
        std::vector<int> plain(512);
        for (int i = 0; i < 512; ++i) plain[i] = first.bytes[511 - i] ^ keys::BlockKey[62 & 3];
        EXPECT_EQ(plain[0], 2);
        EXPECT_EQ(plain[1], 246);
        EXPECT_EQ(plain[2], 0);
        EXPECT_TRUE(std::all_of(plain.begin() + 3, plain.end(), [](int v) { return v == 255; }));
    }
}

INSTANTIATE_TEST_SUITE_P(Bootloaders, Transfer,
                         ::testing::Values(Case{32, 3, false, 3}, Case{64, 3, false, 3}, Case{32, 4, false, 4},
                                           Case{64, 4, false, 4}, Case{64, 4, true, 5}, Case{32, 5, true, 5},
                                           Case{64, 5, true, 5}),
                         caseName);

class TransferFails : public UpdateTest {
protected:
    void SetUp() override {
        UpdateTest::SetUp();
        prepare(64, 5, true);
        img = image(64);
        placeIdu(64, img);
        loadIdu(64);
        tester().clearLog();
    }
    idu::Image img;
};

// A check sum the decoder rejects is a failed update; a reply it does not know stays a success.
TEST_F(TransferFails, CheckSumReplies) {
    struct R {
        sim::KnobKind kind;
        int reply;
        bool ok;
        QStringList boxes;
    };
    for (const R& r : {R{sim::KnobKind::ForcedReply, 0, false, {"Checksumme falsch!", kBrokenAgain}},
                       R{sim::KnobKind::ForcedReply, 17, true, {}},
                       R{sim::KnobKind::NoAnswer, 0, false, {"Kein Ack erhalten!", kBrokenAgain}},
                       R{sim::KnobKind::LoseMessage, 0, false, {"LocoNet Cmd wurde nicht übertragen!", kBrokenAgain}}}) {
        SCOPED_TRACE(r.reply);
        env.boxes->boxes.clear();
        tester().setBootloaderActive(true);
        tester().addKnob({.kind = r.kind, .sel = {.family = sim::Family::Command, .command = 16}, .arg = r.reply});
        EXPECT_EQ(upd().send_update_data("Update laden"), r.ok);
        EXPECT_EQ(prompts(), r.boxes);
        if (!r.boxes.isEmpty() && r.boxes[0] == "Checksumme falsch!") {
            EXPECT_EQ(env.boxes->boxes[0].style, plat::vbOKOnly);
            EXPECT_EQ(env.boxes->boxes[0].title, "Decoder-Update");
        }
        EXPECT_FALSE(prg().WaitWin().Visible());
        tester().clearKnobs();
    }
}

TEST_F(TransferFails, StepFailuresStopTheTransfer) {
    struct F {
        const char* what;
        sim::Knob knob;
        QString box;
        bool blockZeroWritten;
    };
    const std::vector<F> cases = {
        {"erase lost",
         {.kind = sim::KnobKind::LoseMessage, .sel = {.family = sim::Family::Command, .command = 10, .parameter = 3}},
         "LocoNet Cmd wurde nicht übertragen!",
         false},
        {"sync refused",
         {.kind = sim::KnobKind::ForcedReply,
          .sel = {.family = sim::Family::Command, .command = 9, .parameter = 9, .nth = 2},
          .arg = 0},
         "Kein Ack erhalten!",
         false},
        {"block 40 garbled",
         {.kind = sim::KnobKind::ForcedReply,
          .sel = {.family = sim::Family::DataPhase, .command = 5, .nth = 4},
          .arg = 0},
         "Fehler bei der Übertragung der Daten zum Decoder",
         false},
        {"check sum load refused",
         {.kind = sim::KnobKind::ForcedReply,
          .sel = {.family = sim::Family::Command, .command = 1, .nth = 11},
          .arg = 0},
         "Kein Ack erhalten!",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        env.boxes->boxes.clear();
        tester().loadProfile(sim::Profile::Default);
        tester().setBootloaderActive(true);
        tester().clearLog();
        tester().addKnob(c.knob);
        EXPECT_FALSE(upd().send_update_data("Update laden"));
        EXPECT_EQ(prompts().value(0), c.box);
        EXPECT_EQ(prompts(), (QStringList{c.box, kBrokenAgain})) << "the erased firmware in words";
        EXPECT_EQ(tester().blockWriteCount(0), c.blockZeroWritten ? 1 : 0);
        // Block 0 stays erased after an interrupted transfer: the decoder waits in its bootloader.
        EXPECT_EQ(tester().applicationValid(), c.blockZeroWritten);
        EXPECT_FALSE(prg().WaitWin().Visible());
        tester().clearKnobs();
    }
}

TEST_F(TransferFails, ImpossibleBlockCountSendsNothing) {
    for (int n : {0, -3, 129}) {
        env.boxes->boxes.clear();
        dec().BlockAnzahl = n;
        EXPECT_FALSE(upd().send_update_data("Update laden"));
        EXPECT_EQ(prompts(), QStringList{"Blockanzahl falsch!"});
    }
    EXPECT_TRUE(tester().channelCommands().empty());
}

// The first erase of an update ends four ways: refused (nothing erased), or without an answer (the reply or the
// echo lost, the tester gone after the erase arrived), which says nothing of what the decoder did. Only the
// refusal says the decoder was not changed and clears the editor's record; after a lost answer the record stays
// and the words say the firmware may be gone. The main window's update leaves another decoder's record alone.
class FirstErase : public cvedtest::Editor {
protected:
    // The 64 KB decoder at version 12 read by the editor, its update file (version 14) in Conf.
    void openEditorWithUpdate() {
        tester().loadProfile(sim::Profile::Default);
        tester().setCvBlockByte(6, 12);
        main().MV2Menu->trigger();
        ASSERT_TRUE(win().DatenGeladen) << prompts().join("|").toStdString();
    }
    // The records of a cut update of the editor's 64 KB decoder (version 12), and of a 32 KB decoder.
    const QByteArray editorsRecord = " 11 \r\n 22 \r\n 33 \r\n 44 \r\n 64101 \r\n 12 \r\n";
    const QByteArray othersRecord = " 21 \r\n 22 \r\n 33 \r\n 44 \r\n 32101 \r\n 15 \r\n";
    void restoreTester() {
        tester().clearKnobs();
        tester().setLineLost(false);
        env.port->setDevicePresent(true);
        if (!prg().serial().portOpen()) env.openPort();
    }
};

TEST_F(FirstErase, OnlyARefusalSaysTheDecoderWasNotChanged) {
    const QString refused = "Der Decoder hat das Löschen nicht bestätigt!\nDas Update wurde abgebrochen!\nDer Decoder "
                            "wurde nicht verändert.";
    const QString perhaps = "Der Decoder hat das Löschen nicht beantwortet!\nDas Update wurde abgebrochen!\nDie "
                            "bisherige Software des Decoders ist möglicherweise gelöscht. Dann hat der Decoder, bis ein "
                            "Update vollständig übertragen ist, keine lauffähige Software: er fährt nicht und wird nicht "
                            "erkannt.";
    const QString rescueIfErased = "\nLassen Sie den Decoder im Tester: ist seine Software gelöscht, wird beim "
                                   "nächsten Lesen im CV-Editor die Rettung angeboten.";
    const QString again = "\nLassen Sie den Decoder im Tester und übertragen Sie das Update erneut.";
    const sim::Selector firstErase = {.family = sim::Family::Command, .command = 10, .parameter = 0};

    struct Fault {
        const char* what;
        std::function<int(testsupport::Env&)> arm;  // gives the hook it set, or -1
        QString linkBox;
        bool answered;  // a refusal, not a lost answer
        int counted;    // failures towards the program's end
    };
    const Fault faults[] = {
        {"answered as refused",
         [&](testsupport::Env& e) {
             return e.tester.addHook(firstErase, [&e](const sim::LogEntry&) { e.tester.setNeverReachable(true); });
         },
         "Kein Ack erhalten!", true, 0},
        {"reply lost",
         [&](testsupport::Env& e) {
             e.tester.addKnob({.kind = sim::KnobKind::NoAnswer, .sel = firstErase});
             return -1;
         },
         "Kein Ack erhalten!", false, 0},
        {"echo lost",
         [&](testsupport::Env& e) {
             e.tester.addKnob({.kind = sim::KnobKind::DropEcho, .sel = firstErase});
             return -1;
         },
         "LocoNet Cmd wurde nicht übertragen!", false, 1},
        {"tester gone after the command arrived",
         [&](testsupport::Env& e) {
             return e.tester.addHook(firstErase, [&e](const sim::LogEntry&) {
                 e.tester.setLineLost(true);
                 e.port->setDevicePresent(false);
                 e.port->failUnderProgram();
             });
         },
         "LocoNet Cmd wurde nicht übertragen!", false, 1},
    };
    const idu::Image img = image(64);
    for (const bool editor : {true, false}) {
        for (const Fault& fault : faults) {
            SCOPED_TRACE(std::string(editor ? "the editor's update, " : "the main window's update, ") + fault.what);
            restoreTester();
            placeIdu(64, img);
            QStringList want;
            if (editor) {
                ASSERT_NO_FATAL_FAILURE(openEditorWithUpdate());
                env.boxes->answers = {plat::vbYes};
                want << CVWin::update_warning();
            } else {
                env.writeFile("Conf/lastupdate.inf", othersRecord);
                tester().loadProfile(sim::Profile::Default);
                tester().setBootloaderActive(true);  // as "Enter Bootloader" leaves it
                env.dialogs->names.push_back(env.file(QString("Conf/") + k64.file));
            }
            env.boxes->boxes.clear();
            prg().BootKom().LN_Fehlerzaehler = 0;
            auto flashWanted = tester().flash();
            if (!fault.answered) std::fill(flashWanted.begin(), flashWanted.begin() + 512, 0xFF);  // it was erased
            const int hook = fault.arm(env);

            if (editor)
                win().Upd_ausf_Menu->trigger();
            else
                main().UpdateBut->Click();

            want << fault.linkBox << (fault.answered ? refused : perhaps + (editor ? rescueIfErased : again));
            EXPECT_EQ(prompts(), want) << prompts().join("|").toStdString();
            EXPECT_TRUE(tester().flash() == flashWanted);
            if (editor)
                EXPECT_EQ(record(), fault.answered ? clearedRecord() : editorsRecord);
            else
                EXPECT_EQ(record(), othersRecord);
            EXPECT_EQ(prg().BootKom().LN_Fehlerzaehler, fault.counted);
            EXPECT_FALSE(prg().WaitWin().Visible());

            if (hook >= 0) tester().clearHook(hook);
            restoreTester();
            tester().setNeverReachable(false);
            if (editor) {
                env.boxes->boxes.clear();
                win().BeendenMenu->trigger();
                ASSERT_FALSE(win().Visible()) << prompts().join("|").toStdString();
            }
        }
    }
}

// A main-window update cut after its erases promises the rescue only when the pending record names the type of
// the decoder it updated: another decoder's record would offer that decoder's rescue. The record stays either way.
TEST_F(FirstErase, ACutUpdateNamesTheRescueOnlyForItsOwnDecodersRecord) {
    const struct {
        const char* what;
        QByteArray record;
        QString words;
    } cases[] = {
        {"another decoder's record", othersRecord, kBrokenAgain},
        {"a record of this decoder's type", editorsRecord, kBrokenRescued},
    };
    const idu::Image img = image(64);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        restoreTester();
        placeIdu(64, img);
        env.writeFile("Conf/lastupdate.inf", c.record);
        tester().loadProfile(sim::Profile::Default);
        tester().setBootloaderActive(true);
        env.dialogs->names.push_back(env.file(QString("Conf/") + k64.file));
        env.boxes->boxes.clear();
        auto flashWanted = tester().flash();
        std::fill(flashWanted.begin(), flashWanted.begin() + 3 * 512, 0xFF);  // blocks 0..2
        tester().addKnob(
            {.kind = sim::KnobKind::LoseMessage, .sel = {.family = sim::Family::Command, .command = 10, .parameter = 3}});

        main().UpdateBut->Click();

        EXPECT_EQ(prompts(), (QStringList{"LocoNet Cmd wurde nicht übertragen!", c.words}))
            << prompts().join("|").toStdString();
        EXPECT_TRUE(tester().flash() == flashWanted);
        EXPECT_EQ(record(), c.record);
    }
}

// Before its first erase the update reads the bootloader's version with its probe. When the probe's answer is
// lost, a version this bootloader answered since it was entered (the editor's read) picks the path; after "Enter
// Bootloader" none is known, and nothing is erased.
TEST_F(FirstErase, ALostProbeLeavesOnlyAVersionThisBootloaderAnswered) {
    const idu::Image img = image(64);
    for (const bool editor : {true, false}) {
        SCOPED_TRACE(editor ? "the editor's update" : "the main window's update after \"Enter Bootloader\"");
        restoreTester();
        placeIdu(64, img);
        ASSERT_TRUE(upd().clear_lastupdate());
        if (editor) {
            ASSERT_NO_FATAL_FAILURE(openEditorWithUpdate());
            env.boxes->answers = {plat::vbYes};
        } else {
            tester().loadProfile(sim::Profile::Default);
            main().WriteCvTx57But->Click();
            ASSERT_EQ(main().AusgTxt->Text(), "-Bootloader aktiv-");
            env.dialogs->names.push_back(env.file(QString("Conf/") + k64.file));
        }
        env.boxes->boxes.clear();
        const auto flashBefore = tester().flash();
        const idu::Image updated = expectedFlash(img, 64);
        tester().addKnob({.kind = sim::KnobKind::NoCloseAck, .sel = {.family = sim::Family::DataPhase, .command = 5}});

        if (editor)
            win().Upd_ausf_Menu->trigger();
        else
            main().UpdateBut->Click();

        QStringList want;
        if (editor) want << CVWin::update_warning();
        want << "LocoNet Cmd wurde nicht übertragen!";
        if (!editor)
            want << "Die Version des Bootloaders konnte nicht gelesen werden!\nDas Update wurde abgebrochen!\nDer "
                    "Decoder wurde nicht verändert.";
        EXPECT_EQ(prompts(), want) << prompts().join("|").toStdString();
        if (editor)
            EXPECT_TRUE(flashEquals(updated, 117)) << "written by the path of version 5";
        else
            EXPECT_TRUE(tester().flash() == flashBefore);
        EXPECT_EQ(record(), clearedRecord());
        restoreTester();
        if (editor) {
            env.boxes->boxes.clear();
            win().BeendenMenu->trigger();
            ASSERT_FALSE(win().Visible()) << prompts().join("|").toStdString();
        }
    }
}

}  // namespace
