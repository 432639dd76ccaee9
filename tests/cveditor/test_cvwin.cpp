// The CV editor against the simulated tester: opening and reading the decoder, the close with its
// write-back, the write command, the header texts and the firmware update.
#include "cveditor/EditorFixture.h"

#include "app/MainWin.h"
#include "app/Start.h"
#include "app/frmHelp.h"
#include "cveditor/CVWin.h"
#include "cveditor/Formular.h"
#include "dccprog/DCCProgSpeed.h"
#include "dccprog/DCC_Prog_Modul.h"
#include "macro/Quandrix_Win.h"
#include "update/DecoderInfo.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>

using namespace updtest;

namespace {

using namespace cvedtest;

// ---- opening --------------------------------------------------------------------------------------------

TEST_F(Editor, OpeningReadsTheDecoderAndShowsItsHeader) {
    struct Case {
        sim::Profile profile;
        int firstBlock;
        QString caption;
    } cases[] = {
        {sim::Profile::Default, 117, "CV-Programmierung Velk  11223- Daten geladen"},
        {sim::Profile::Flash32, 57, "CV-Programmierung Velk  21223- Daten geladen"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firstBlock);
        // The slider is set and the editor is left on page 3 before opening, so the check below
        // shows that opening brings the editor back to its first page.
        main().SpeedSlider->setValue(40);
        win().CVTab->setTab(3);
        open(c.profile);
        // Opening from this state shows no box at all, and the page index is 0 again.
        EXPECT_EQ(win().CVTab->Tab(), 0);
        EXPECT_TRUE(prompts().isEmpty()) << prompts().join("|").toStdString();

        EXPECT_TRUE(win().Visible());
        EXPECT_GT(win().width(), 200);
        EXPECT_GT(win().height(), 50);
        // While the editor is open, the main window and its driving panel stay disabled until
        // expectBackInMain finds them usable again after the close.
        EXPECT_FALSE(main().Enabled());
        EXPECT_FALSE(main().FahrpultFrame->Enabled());
        // The wait window is hidden once the read ends, but it keeps its title and the "Lade
        // Daten" label from the read.
        EXPECT_FALSE(prg().WaitWin().Visible());
        EXPECT_EQ(prg().WaitWin().Caption(), "Morventa 2");
        EXPECT_EQ(prg().WaitWin().WaitLbl.Caption(), "Lade Daten");

        EXPECT_EQ(win().Caption(), c.caption);
        EXPECT_EQ(win().Loknametxt->Text(), "Testlok 1");
        EXPECT_FALSE(form().LoknameGeaendert);
        EXPECT_EQ(win().KomTxt->Text(), "Testdecoder");
        EXPECT_EQ(win().SerienrLbl->Caption(), "07654321");
        EXPECT_EQ(win().DatumLbl->Caption(), "05.01.2024 22:17:36");
        EXPECT_EQ(win().CV7_Label->Caption(), "12");
        EXPECT_EQ(win().BootVerLbl->Caption(), "5");
        // DatenGeladen set and Beendet clear together mark an editor whose data came from the
        // decoder; the failed-read cases below expect the opposite pair.
        EXPECT_TRUE(win().DatenGeladen);
        EXPECT_FALSE(win().Beendet);
        EXPECT_TRUE(win().ChgPWMBut->Enabled());
        EXPECT_TRUE(win().FahrstKennlinieBut->Enabled());
        EXPECT_TRUE(win().Bearbeiten->Enabled());

        // Identification, bootloader start, then the three blocks, and nothing written.
        std::vector<int> cvs;
        for (const auto& a : tester().progAccesses()) cvs.push_back(a.cv);
        // A read from the menu later makes only the last four of these accesses (254, 255, 256,
        // 800) and leaves out the first six, so the split between identification and bootloader
        // start is visible in that test.
        EXPECT_EQ(cvs, (std::vector<int>{31, 32, 264, 263, 262, 261, 254, 255, 256, 800}));
        EXPECT_EQ(blockReads(), (std::vector<int>{c.firstBlock, c.firstBlock + 1, c.firstBlock + 2}));
        EXPECT_TRUE(tester().blockWrites().empty());
        // In read order the three blocks are the CV block, the name block and the mapping block;
        // each is compared byte for byte with its image on the form.
        const auto cvb = tester().block(c.firstBlock), name = tester().block(c.firstBlock + 1),
                   map = tester().block(c.firstBlock + 2);
        // The form's images are indexed from 1 and the tester's blocks from 0, so image entry k+1
        // matches block byte k: CV1 is cvb[0] and CV512 is cvb[511].
        for (int k = 0; k < 512; ++k) {
            ASSERT_EQ(form().CVImage[k + 1], cvb[k]) << k;
            ASSERT_EQ(form().LokName[k + 1], name[k]) << k;
            ASSERT_EQ(form().CVImageHigh[k + 1], map[k]) << k;
        }
        // Each profile is closed before the next one opens, and the recorded boxes are dropped so
        // that the next case starts with no prompts.
        win().BeendenMenu->trigger();
        expectBackInMain();
        env.boxes->boxes.clear();
    }
}

TEST_F(Editor, AFailedReadReportsItWritesNothingAndGivesTheMainWindowBack) {
    // Each case injects a single fault into the tester; routineBox is the message expected
    // somewhere before the final not-read box, and it is left empty where no such message is
    // checked.
    struct Case {
        const char* what;
        std::function<void(sim::Tester&)> fault;
        QString routineBox;
    } cases[] = {
        {"unknown type", [](sim::Tester& t) { t.setCvBlockByte(260, 99); },
         "Decodertyp unbekannt!\nDecoderdatenbank erneuern!"},
        {"programming status",
         [](sim::Tester& t) {
             // The read of CV263 reports programming status 3, which the expected box shows as a
             // short circuit on the programming track.
             t.addKnob(
                 {.kind = sim::KnobKind::ProgStatus, .sel = {.family = sim::Family::ProgRead, .cv = 263}, .arg = 3});
         },
         "Kurzschluss Prog.Gleis"},
        {"bootloader never reachable", [](sim::Tester& t) { t.setNeverReachable(true); },
         "Bootloader konnte nicht aktiviert werden!"},
        {"name block unanswered",
         [](sim::Tester& t) {
             // The second block read, which is the name block, never gets an answer, and a retry
             // after the bootloader is entered again gets none either.
             sim::Knob k;
             k.kind = sim::KnobKind::NoAnswer;
             k.sel.family = sim::Family::BlockRead;
             k.sel.nth = 2;
             k.sel.every = true;  // also after the bootloader has been entered again
             t.addKnob(k);
         },
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from a clean Default profile with no knobs and a reachable bootloader;
        // otherwise the fault of the case before would still be active.
        tester().loadProfile(sim::Profile::Default);
        tester().clearKnobs();
        tester().setNeverReachable(false);
        c.fault(tester());
        tester().clearLog();
        env.boxes->boxes.clear();
        main().SpeedSlider->setValue(40);
        main().MV2Menu->trigger();

        const QStringList p = prompts();
        ASSERT_FALSE(p.isEmpty());
        // Whatever the fault, the last box is the not-read message, and it is a critical box
        // titled Fehler.
        EXPECT_EQ(p.last(), kNotRead);
        EXPECT_EQ(env.boxes->boxes.back().title, "Fehler");
        EXPECT_EQ(env.boxes->boxes.back().style, plat::vbCritical);
        if (!c.routineBox.isEmpty()) {
            EXPECT_TRUE(p.contains(c.routineBox)) << p.join("|").toStdString();
        }
        EXPECT_TRUE(tester().blockWrites().empty());
        EXPECT_FALSE(win().DatenGeladen);
        EXPECT_TRUE(win().Beendet);
        expectBackInMain();
        // With no update pending, a failed read leaves the update record cleared.
        EXPECT_EQ(record(), clearedRecord());
    }
}

TEST_F(Editor, AFailedReadWithAPendingUpdateOffersTheRescue) {
    prepare(64, 5, true);
    // A pending update record is stored before the read fails on an unknown decoder type.
    ASSERT_TRUE(upd().save_lastupdate());
    tester().setCvBlockByte(260, 99);
    // The first two boxes are acknowledged, and the third one, the rescue offer, is answered No.
    env.boxes->answers = {plat::vbOK, plat::vbOK, plat::vbNo};
    main().MV2Menu->trigger();
    const QStringList p = prompts();
    ASSERT_GE(p.size(), 3);
    // Here the not-read message is the second box; the rescue question follows it as the third
    // box.
    EXPECT_EQ(p[1], kNotRead);
    EXPECT_EQ(env.boxes->boxes[2].title, "Update gescheitert?");
    EXPECT_TRUE(tester().blockWrites().empty());
    expectBackInMain();
    EXPECT_EQ(record(), clearedRecord()) << "No to the rescue ends the pending update";
}

// A fresh installation has no update record: that is a cleared one, and no rescue is offered.
TEST_F(Editor, AFailedFirstReadWithoutAnUpdateRecordOffersNoRescue) {
    const std::pair<const char*, std::function<void(sim::Tester&)>> faults[] = {
        {"unknown type", [](sim::Tester& t) { t.setCvBlockByte(260, 99); }},
        {"bootloader never reachable", [](sim::Tester& t) { t.setNeverReachable(true); }},
    };
    for (const auto& [what, fault] : faults) {
        SCOPED_TRACE(what);
        // Removing the record file gives the state of a fresh installation.
        QFile::remove(env.file("Conf/lastupdate.inf"));
        tester().loadProfile(sim::Profile::Default);
        tester().setNeverReachable(false);
        fault(tester());
        env.boxes->boxes.clear();
        main().MV2Menu->trigger();
        const QStringList p = prompts();
        ASSERT_FALSE(p.isEmpty());
        EXPECT_EQ(p.last(), kNotRead) << p.join("|").toStdString();
        // None of the boxes, whatever its position, is the rescue question.
        for (const auto& b : env.boxes->boxes) EXPECT_NE(b.title, "Update gescheitert?") << b.prompt.toStdString();
        EXPECT_TRUE(tester().blockWrites().empty());
        expectBackInMain();
        // A failed read does not create the record file either.
        EXPECT_FALSE(QFile::exists(env.file("Conf/lastupdate.inf")));
    }
}

TEST_F(Editor, AFailedReadFromTheMenuClosesWithoutWritingTheEarlierData) {
    openLoaded();
    win().Loknametxt->setText("geändert");
    // With the bootloader out of reach, the read from the menu fails and the editor closes without
    // writing the name it was given just before.
    tester().setNeverReachable(true);
    win().AusDecMenu->trigger();
    EXPECT_EQ(prompts().last(), kNotRead);
    EXPECT_TRUE(tester().blockWrites().empty());
    expectBackInMain();
    // The close box of the hidden editor does not write either.
    win().closeRequest();
    EXPECT_TRUE(tester().blockWrites().empty());
}

TEST_F(Editor, AReadFromTheMenuKeepsTheIdentificationAndReplacesTheData) {
    openLoaded();
    // Both texts are changed first, so the test can show that the decoder's name and comment
    // replace them.
    win().Loknametxt->setText("Alt");
    win().KomTxt->setText("aus einer Datei");
    win().AusDecMenu->trigger();
    EXPECT_TRUE(prompts().isEmpty()) << prompts().join("|").toStdString();
    std::vector<int> cvs;
    for (const auto& a : tester().progAccesses()) cvs.push_back(a.cv);
    EXPECT_EQ(cvs, (std::vector<int>{254, 255, 256, 800})) << "no second identification";
    EXPECT_EQ(blockReads(), (std::vector<int>{117, 118, 119}));
    EXPECT_EQ(win().Loknametxt->Text(), "Testlok 1");
    // After a read, the name counts as unchanged again, so a following close would not write the
    // name block.
    EXPECT_FALSE(form().LoknameGeaendert);
    EXPECT_EQ(win().KomTxt->Text(), "Testdecoder");
    EXPECT_TRUE(win().Visible());
}

// While the read waits on the tester, every command of the editor and its close box do nothing.
TEST_F(Editor, CommandsRaisedDuringTheBlockReadDoNothing) {
    tester().loadProfile(sim::Profile::Default);
    tester().clearLog();
    // ignored stays true only if the first call of the hook finds that every command and the close
    // box had no effect.
    bool ignored = true;
    int fired = 0;
    sim::Selector each;
    each.family = sim::Family::BlockRead;
    each.every = true;
    // The hook runs on each block read; fired counts the calls, and only the first call raises the
    // commands.
    tester().addHook(each, [&](const sim::LogEntry&) {
        if (fired++ != 0) return;
        const std::size_t boxes = env.boxes->boxes.size();
        for (plat::Menu* m : {win().BeendenMenu.get(), win().AusDecMenu.get(), win().ZumDecMenu.get(),
                              win().Upd_ausf_Menu.get()})
            m->trigger();
        // For the close box, "no effect" means closeRequest returns false, no box was added and
        // the window is still shown.
        ignored = !win().closeRequest() && env.boxes->boxes.size() == boxes && win().Visible();
    });
    main().MV2Menu->trigger();
    // Three calls mean all three blocks were read, so the commands raised during the first read
    // did not break it off.
    EXPECT_EQ(fired, 3);
    EXPECT_TRUE(ignored);
    EXPECT_TRUE(prompts().isEmpty()) << prompts().join("|").toStdString();
    EXPECT_EQ(blockReads(), (std::vector<int>{117, 118, 119}));
    EXPECT_TRUE(tester().blockWrites().empty());
    EXPECT_TRUE(win().DatenGeladen);
    EXPECT_TRUE(win().Visible());
    EXPECT_FALSE(main().Enabled());
}

// ---- closing and writing -------------------------------------------------------------------------------

TEST_F(Editor, CloseWritesTheCvBlockAndOnlyTheBlocksThatChanged) {
    struct Case {
        const char* what;
        std::function<void(Editor&)> edit;
        // Offset 0 is the CV block, 1 the name block and 2 the mapping block.
        std::vector<int> writes;  // relative to the CV block
    } cases[] = {
        {"nothing edited", [](Editor&) {}, {0}},
        {"name edited", [](Editor& e) { e.win().Loknametxt->setText("BR 218 "); }, {0, 1}},
        {"mapping applied", [](Editor& e) { e.form().FktMapGeaendert = true; }, {0, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The flag is reset before each case because the mapping case sets it directly on the
        // form.
        form().FktMapGeaendert = false;
        openLoaded();
        // This snapshot is taken after the read, so it holds exactly what the decoder held when
        // the editor opened.
        const auto before = tester().cvBlock();
        c.edit(*this);
        win().BeendenMenu->trigger();
        std::vector<int> want;
        // The offsets become block numbers: with the CV block at 117, the name case expects writes
        // to 117 and 118.
        for (int w : c.writes) want.push_back(cvBlock() + w);
        EXPECT_EQ(tester().blockWrites(), want);
        EXPECT_TRUE(prompts().isEmpty()) << prompts().join("|").toStdString();
        auto expected = before;
        // The written CV block equals the one read, except CV254 to CV256 (indices 253 to 255),
        // which come back as 255 in every case.
        expected[253] = expected[254] = expected[255] = 255;
        EXPECT_EQ(tester().cvBlock(), expected);
        expectBackInMain();

        // The close box of the closed editor writes nothing a second time.
        tester().clearLog();
        win().closeRequest();
        EXPECT_TRUE(tester().blockWrites().empty());
        EXPECT_EQ(tester().received(sim::Family::Switch).size(), 4u) << "power on again, by both close events";
    }
}

// A name written by the close box comes back in the text field on the next opening, and it counts
// as unchanged.
TEST_F(Editor, ARenamedLocoIsReadBackOnTheNextOpening) {
    openLoaded();
    win().Loknametxt->setText("Ae 6/6 Uri");
    win().closeRequest();
    expectBackInMain();
    const auto name = tester().block(cvBlock() + 1);
    // The name starts at byte 4 of the tester's block, which is entry 5 of the 1-based array; ten
    // characters are followed by two zero bytes.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(name.data()) + 4, 12), QByteArray("Ae 6/6 Uri\0\0", 12));
    main().MV2Menu->trigger();
    EXPECT_EQ(win().Loknametxt->Text(), "Ae 6/6 Uri");
    EXPECT_FALSE(form().LoknameGeaendert);
}

TEST_F(Editor, TheNameBlockKeepsSixteenCodePageCharactersAndEndsWithZeros) {
    struct Case {
        QString name;
        QByteArray entries;  // entries 5..20
    } cases[] = {
        {"BR 218 ", QByteArray("BR 218\0\0\0\0\0\0\0\0\0\0", 16)},
        {"", QByteArray(16, '\0')},
        {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOP"},
        {"  E 94  ", QByteArray("  E 94\0\0\0\0\0\0\0\0\0\0", 16)},
        {QString::fromUtf8("Zürich €"), QByteArray("Z\xfcrich \x80\0\0\0\0\0\0\0\0", 16)},
        {QString::fromUtf8("Ω-Lok"), QByteArray("?-Lok\0\0\0\0\0\0\0\0\0\0\0", 16)},
    };
    // The cases show these rules: trailing spaces are dropped and zeros fill the name up to 16
    // entries; an empty name gives 16 zeros; 20 letters are cut to the first 16; leading spaces
    // stay; ü and € become the code-page bytes 0xFC and 0x80; and Ω, which that code page lacks,
    // becomes '?'.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        BlockArray block;
        // The block is filled with 7 so that any write outside entries 5 to 20 would show up at
        // entry 4 or entry 21.
        block.fill(7);
        CVWin::build_name_block(c.name, block);
        QByteArray got;
        for (int i = 5; i <= 20; ++i) got += char(block[i]);
        EXPECT_EQ(got, c.entries);
        EXPECT_EQ(block[4], 7);
        EXPECT_EQ(block[21], 7);
    }
    // Starting from a zeroed block, the name read back through loco_name equals the text that went
    // in, including ü and €.
    BlockArray block{};
    CVWin::build_name_block(QString::fromUtf8("Zürich €"), block);
    EXPECT_EQ(decoderinfo::loco_name(block), QString::fromUtf8("Zürich €"));
}

TEST_F(Editor, BadValuesRefuseTheCloseUntilTheCloseBoxHasBeenUsed) {
    openLoaded();
    // CV1 and CV17 are marked as bad, and the refusal lists them in that order as "1, 17".
    win().CVErr[1] = win().CVErr[17] = 1;
    win().BeendenMenu->trigger();
    EXPECT_EQ(prompts(), QStringList{kBadValues + "1, 17"});
    EXPECT_EQ(env.boxes->boxes[0].title, "Fehler");
    EXPECT_EQ(env.boxes->boxes[0].style, plat::vbCritical);
    EXPECT_TRUE(win().Visible());
    // CVFehler stays set after the refusal, and it is what swallows the next Beenden.
    EXPECT_TRUE(win().CVFehler);

    win().BeendenMenu->trigger();  // swallowed
    EXPECT_EQ(prompts().size(), 1);
    EXPECT_FALSE(win().closeRequest()) << "the close box clears the refusal and keeps the window";
    EXPECT_FALSE(win().CVFehler);
    EXPECT_TRUE(win().Visible());

    win().BeendenMenu->trigger();  // checked again
    EXPECT_EQ(prompts().size(), 2);
    EXPECT_TRUE(tester().blockWrites().empty());

    // Corrected: the refusal still stands until the close box clears it.
    win().CVErr.fill(0);
    // The last check set CVFehler again, so this Beenden is swallowed even though no entry is bad
    // any more.
    win().BeendenMenu->trigger();
    EXPECT_TRUE(win().Visible());
    EXPECT_FALSE(win().closeRequest());
    EXPECT_FALSE(win().CVFehler);
    // The second use of the close box now passes the check and writes only the CV block, because
    // nothing else changed, and then closes the editor.
    EXPECT_TRUE(win().closeRequest());
    EXPECT_EQ(tester().blockWrites(), std::vector<int>{cvBlock()});
    expectBackInMain();
}

TEST_F(Editor, AFailedWriteOfTheCloseAsksWhetherToCloseAnyway) {
    // A No answer keeps the editor open with its data; a Yes answer closes it without the failed
    // writes.
    for (const int answer : {plat::vbNo, plat::vbYes}) {
        SCOPED_TRACE(answer);
        openLoaded();
        win().Loknametxt->setText("Neu");
        // Command 6 is never answered, on every try; clearKnob(k) later removes only this knob.
        const int k =
            tester().addKnob({.kind = sim::KnobKind::NoAnswer, .sel = {.family = sim::Family::Command, .command = 6, .every = true}});
        // OK dismisses the error box, and the second answer goes to the question whether to close
        // anyway.
        env.boxes->answers = {plat::vbOK, answer};
        win().BeendenMenu->trigger();
        const QStringList p = prompts();
        ASSERT_EQ(p.size(), 2);
        EXPECT_EQ(p[1], kCloseEmpty);
        EXPECT_EQ(env.boxes->boxes[1].title, "Fehler");
        // The close-anyway question is a critical Yes/No box with No as its default button.
        EXPECT_EQ(env.boxes->boxes[1].style, plat::vbYesNo | plat::vbCritical | plat::vbDefaultButton2);
        EXPECT_EQ(tester().received(sim::Family::Command).back().a, 6) << "no name block after the failed CV block";
        tester().clearKnob(k);
        if (answer == plat::vbNo) {
            EXPECT_TRUE(win().Visible());
            EXPECT_TRUE(win().DatenGeladen);
            EXPECT_FALSE(win().Beendet);
            EXPECT_FALSE(main().Enabled());
            // A retry writes both blocks and closes.
            tester().clearLog();
            // The retry writes the CV block and the name block, so the failed attempt did not
            // clear the changed name.
            win().BeendenMenu->trigger();
            EXPECT_EQ(tester().blockWrites(), (std::vector<int>{cvBlock(), cvBlock() + 1}));
        }
        // With Yes the editor closed at once; with No it closes after the retry.
        expectBackInMain();
        env.boxes->boxes.clear();
    }
}

TEST_F(Editor, TheCloseBoxKeepsTheEditorWhenTheUserSaysNo) {
    openLoaded();
    const int k =
            tester().addKnob({.kind = sim::KnobKind::NoAnswer, .sel = {.family = sim::Family::Command, .command = 6, .every = true}});
    env.boxes->answers = {plat::vbOK, plat::vbNo};
    // With No to the close-anyway question, closeRequest returns false and the main window stays
    // disabled.
    EXPECT_FALSE(win().closeRequest());
    EXPECT_EQ(prompts().last(), kCloseEmpty);
    EXPECT_TRUE(win().Visible());
    EXPECT_FALSE(main().Enabled());
    tester().clearKnob(k);
}

TEST_F(Editor, TheWriteCommandWritesWithoutClosing) {
    openLoaded();
    win().ZumDecMenu->trigger();
    // Without any edits, the write command sends only the CV block.
    EXPECT_EQ(tester().blockWrites(), std::vector<int>{cvBlock()});
    EXPECT_TRUE(win().Visible());

    // An edited name and an applied mapping go again with every later write.
    win().Loknametxt->setText("Neu");
    form().FktMapGeaendert = true;
    // The write runs twice, showing that a write does not clear the name and mapping flags; each
    // write sends all three blocks.
    for (int i = 0; i < 2; ++i) {
        tester().clearLog();
        win().ZumDecMenu->trigger();
        EXPECT_EQ(tester().blockWrites(), (std::vector<int>{cvBlock(), cvBlock() + 1, cvBlock() + 2}));
    }
    EXPECT_TRUE(prompts().isEmpty()) << prompts().join("|").toStdString();

    // Bad values: the close's box, nothing written, and the next close is checked anew.
    tester().clearLog();
    // A bad value gives the same refusal as on a close, but CVFehler is left clear afterwards.
    win().CVErr[5] = 1;
    win().ZumDecMenu->trigger();
    EXPECT_EQ(prompts(), QStringList{kBadValues + "5"});
    EXPECT_TRUE(tester().blockWrites().empty());
    EXPECT_FALSE(win().CVFehler);
    // The entry is made valid again so the later writes can pass the check.
    win().CVErr[5] = 0;

    // A failed write says so in an OK box and keeps the editor.
    env.boxes->boxes.clear();
    const int k =
            tester().addKnob({.kind = sim::KnobKind::NoAnswer, .sel = {.family = sim::Family::Command, .command = 6, .every = true}});
    win().ZumDecMenu->trigger();
    EXPECT_EQ(prompts().last(), kNowEmpty);
    // The write command reports a failure in a box that only has OK; unlike the close, it asks
    // nothing.
    EXPECT_EQ(env.boxes->boxes.back().style, plat::vbOKOnly | plat::vbCritical);
    EXPECT_TRUE(win().Visible());
    tester().clearKnob(k);

    tester().clearLog();
    win().BeendenMenu->trigger();
    // The flags are still set, so the close writes all three blocks again.
    EXPECT_EQ(tester().blockWrites(), (std::vector<int>{cvBlock(), cvBlock() + 1, cvBlock() + 2}));
    expectBackInMain();
}

// The decoder restarted after the editor read it (the tester lost its power, or the decoder alone reset)
// and left its bootloader: each write enters it again as the identification does and goes through.
TEST_F(Editor, WritesEnterTheBootloaderAgainAfterTheDecoderRestarted) {
    const std::pair<const char*, std::function<void(sim::Tester&)>> restarts[] = {
        {"decoder restarted", [](sim::Tester& t) { t.reset(); }},
        {"tester restarted", [](sim::Tester& t) { t.restart(); }},
    };
    // These four accesses enter the bootloader, the same ones the read makes; each write after a
    // restart makes exactly these.
    const std::vector<sim::ProgAccess> reentry = {
        {254, 17, true, 0}, {255, 10, true, 0}, {256, 58, true, 0}, {800, 170, true, 0x0F}};
    for (const auto& [what, restart] : restarts) {
        SCOPED_TRACE(what);
        openLoaded();
        const auto ids = tester().cvBlock();
        win().Loknametxt->setText("Neu");
        restart(tester());
        // A precondition: the restart must have taken the decoder out of its bootloader.
        ASSERT_FALSE(tester().bootloaderActive());

        win().ZumDecMenu->trigger();
        EXPECT_TRUE(prompts().isEmpty()) << prompts().join("|").toStdString();
        EXPECT_EQ(tester().progAccesses(), reentry);
        EXPECT_EQ(tester().blockWrites(), (std::vector<int>{cvBlock(), cvBlock() + 1}));
        // The 'N' of "Neu" at byte 4 shows that the name block went through after the re-entry.
        EXPECT_EQ(tester().block(cvBlock() + 1)[4], 'N');

        // The decoder is restarted again before the close, so the close has to enter the
        // bootloader by itself as well.
        restart(tester());
        tester().clearLog();
        win().BeendenMenu->trigger();
        EXPECT_TRUE(prompts().isEmpty()) << prompts().join("|").toStdString();
        EXPECT_EQ(tester().progAccesses(), reentry);
        EXPECT_EQ(tester().blockWrites(), (std::vector<int>{cvBlock(), cvBlock() + 1}));
        expectBackInMain();
        // The decoder keeps its identification and its CV block.
        const auto after = tester().cvBlock();
        // CV261 to CV272 sit at indices 260 to 271 and are unchanged by both writes; CV254, at
        // index 253, ends at 255.
        for (int n = 261; n <= 272; ++n) EXPECT_EQ(after[n - 1], ids[n - 1]) << "CV" << n;
        EXPECT_EQ(after[253], 255);
    }
}

// While the restarted decoder cannot be reached, the write is reported and nothing is erased; once it
// answers again the user's retry writes.
TEST_F(Editor, AWriteToADecoderThatDoesNotComeBackFailsAndARetryLaterWrites) {
    openLoaded();
    const auto cvs = tester().cvBlock();
    tester().reset();
    tester().setNeverReachable(true);
    win().ZumDecMenu->trigger();
    EXPECT_EQ(prompts(), (QStringList{"Kein Ack erhalten!", kNotWritten}));
    EXPECT_EQ(tester().progAccesses().size(), 4u) << "the bootloader was asked for again";
    EXPECT_TRUE(tester().blockWrites().empty());
    EXPECT_EQ(tester().cvBlock(), cvs) << "a refused erase leaves the block";
    EXPECT_TRUE(win().Visible());

    // Once the decoder answers again, the retry writes only the CV block, because the name was
    // never changed.
    tester().setNeverReachable(false);
    tester().clearLog();
    env.boxes->boxes.clear();
    win().ZumDecMenu->trigger();
    EXPECT_TRUE(prompts().isEmpty()) << prompts().join("|").toStdString();
    EXPECT_EQ(tester().blockWrites(), std::vector<int>{cvBlock()});
}

// A value a byte cannot carry never reaches the decoder, even past the value check.
TEST_F(Editor, AnEntryBeyondAByteIsRefusedWithoutAWrite) {
    openLoaded();
    form().CVImage[300] = 300;  // a CV no page control collects
    env.boxes->answers = {plat::vbNo};
    win().BeendenMenu->trigger();
    // The byte check comes after the value check and asks whether to close anyway; a No keeps the
    // editor, and no command reaches the tester.
    EXPECT_EQ(prompts(), QStringList{kCloseAnyway});
    EXPECT_TRUE(tester().received(sim::Family::Command).empty());
    EXPECT_TRUE(win().Visible());
    // The entry is put back within a byte, so it no longer stops a write.
    form().CVImage[300] = 30;
}

// ---- header texts -----------------------------------------------------------------------------------------

// The texts themselves are tested without a window (tests/update/test_decoder_info.cpp).
TEST_F(Editor, AnyOtherMakerLeavesNothingBetweenTheCaptionsTwoParts) {
    tester().loadProfile(sim::Profile::Default);
    // Index 7 is CV8, just as index 6 is CV7 in the update test; 33 stands for a maker that the
    // caption does not name.
    tester().setCvBlockByte(7, 33);
    main().MV2Menu->trigger();
    EXPECT_EQ(win().Caption(), "CV-Programmierung - Daten geladen");
}

TEST_F(Editor, HelpAndTheHiddenSwitch) {
    openLoaded();
    win().HilfeMenu->trigger();
    // The help menu opens the help window at the anchor of the address page.
    EXPECT_EQ(main().HelpAnker, "#main_funktion_mv2_adr");
    EXPECT_TRUE(prg().frmHelp().Visible());

    // F1 opens the help of the page shown.
    const char* anchors[] = {"adr", "drive", "motor", "mapping", "effekte1", "effekte2", "servo"};
    const char* captions[] = {"Adressen/Einst.", "Fahren/Bremsen", "Motor", "Mapping", "Effekte1", "Effekte2", "Servo"};
    ASSERT_EQ(win().CVTab->Tabs(), 7);
    for (int page = 0; page < 7; ++page) {
        SCOPED_TRACE(page);
        EXPECT_EQ(win().CVTab->TabCaption(page), captions[page]);
        win().CVTab->setTab(page);
        // The window previews the key, wherever the focus is.
        testsupport::sendF1(*win().Loknametxt);
        EXPECT_EQ(main().HelpAnker, QString("#main_funktion_mv2_") + anchors[page]);
    }

    EXPECT_EQ(win().Label6->Caption(), "Software-Ver:");
    // Each click on Label6 switches SkipArtCheck and swaps its caption between "Software-Ver:" and
    // "UpdateEgal".
    clickLabel6();
    EXPECT_TRUE(form().SkipArtCheck);
    EXPECT_EQ(win().Label6->Caption(), "UpdateEgal");
    clickLabel6();
    EXPECT_FALSE(form().SkipArtCheck);
    EXPECT_EQ(win().Label6->Caption(), "Software-Ver:");

    // A new activation resets the switch but leaves the caption.
    clickLabel6();
    // Activating the main window and then the editor clears SkipArtCheck, but the caption keeps
    // the text it had.
    main().activate();
    win().activate();
    EXPECT_FALSE(form().SkipArtCheck);
    EXPECT_EQ(win().Label6->Caption(), "UpdateEgal");
    clickLabel6();
    EXPECT_TRUE(form().SkipArtCheck);
}

TEST_F(Editor, EntriesOfWindowsStillToComeLeaveTheEditorUsable) {
    openLoaded();
    // Opening and saving files do nothing yet, and the editor stays enabled after either one.
    for (plat::Menu* m : {win().OeffnenMenu.get(), win().SpeichernMenu.get()}) {
        m->trigger();
        EXPECT_TRUE(win().Enabled());
    }
    EXPECT_TRUE(tester().received(sim::Family::Any).empty());
    EXPECT_TRUE(prompts().isEmpty());
}

// "Kennlinie" edits the editor's own CV 67 to 94; the transfer buttons are the DCC window's only.
TEST_F(Editor, KennlinieOpensTheSpeedTableOnTheEditorsImage) {
    openLoaded();
    // With CV67 at 40, the first curve point of the table is drawn at y 342 − 40 = 302, taken from
    // the editor's image.
    form().CVImage[67] = 40;
    win().FahrstKennlinieBut->Click();
    auto& s = prg().DCCProgSpeed();
    EXPECT_TRUE(s.isVisible());
    EXPECT_FALSE(win().Enabled());
    // SpeedCaller 0 opens the table for the editor; the read, write and cancel buttons stay
    // hidden.
    EXPECT_EQ(prg().DCC_Prog_Modul().SpeedCaller, 0);
    for (auto* b : {s.RDTabBut, s.WRTabBut, s.Cancel}) EXPECT_FALSE(b->isVisible());
    EXPECT_DOUBLE_EQ(prg().DCC_Prog_Modul().KurvenPunkte[0].y, 342 - 40);
    // Typing address 68 and value 77 changes the editor's image at once, before OK is pressed.
    s.CVAdrTxt->setText("68");
    s.CVValTxt->setText("77");
    EXPECT_EQ(form().CVImage[68], 77);
    s.OKBut->Click();
    EXPECT_FALSE(s.isVisible());
    EXPECT_TRUE(win().Enabled());
    // OK hides the table, enables the editor again and makes it the active form.
    EXPECT_EQ(plat::Form::activeForm(), &win());
    EXPECT_TRUE(tester().received(sim::Family::Any).empty());
}

// Only dialogs are kept above their owners by the window system: a click on the disabled editor or main
// window raises it over the window in use, which must then come back on top, or nothing can be used.
TEST_F(Editor, AClickOnAWaitingWindowBringsBackTheWindowsInUse) {
    openLoaded();
    using Stack = std::vector<plat::Form*>;
    // raisedOver lists the windows to bring back on top when that window is clicked; for the main
    // window this is the editor.
    EXPECT_EQ(plat::Form::raisedOver(&main()), Stack{&win()});
    EXPECT_EQ(plat::Form::raisedOver(&win()), Stack{}) << "the editor is the window in use";

    testsupport::press(*win().FahrstKennlinieBut);
    auto& s = prg().DCCProgSpeed();
    ASSERT_TRUE(s.isVisible());
    // With the speed table open, a click on the editor brings back the table, and a click on the
    // main window brings back the editor and then the table.
    EXPECT_EQ(plat::Form::raisedOver(&win()), Stack{&s});
    EXPECT_EQ(plat::Form::raisedOver(&main()), (Stack{&win(), &s}));
    EXPECT_EQ(plat::Form::raisedOver(&s), Stack{});

    // A file dialog disables the editor itself: the dialog is the window system's business.
    testsupport::press(*s.OKBut);
    // An editor that was disabled by itself lists nothing, and neither does the main window.
    win().setEnabled(false);
    EXPECT_EQ(plat::Form::raisedOver(&main()), Stack{});
    EXPECT_EQ(plat::Form::raisedOver(&win()), Stack{});
    win().setEnabled(true);

    win().BeendenMenu->trigger();
    expectBackInMain();
    EXPECT_EQ(plat::Form::raisedOver(&main()), Stack{});
}

// Edits on the pages survive a visit to the speed table, and both reach the decoder on "beenden".
TEST_F(Editor, EditsOnThePagesSurviveAVisitToTheSpeedTable) {
    using testsupport::typeText;
    tester().loadProfile(sim::Profile::Default);
    // Index 29 is CV30; the value 5 makes the decoder remember errors.
    tester().setCvBlockByte(29, 5);  // CV30: errors remembered
    tester().clearLog();
    main().MV2Menu->trigger();
    ASSERT_TRUE(win().DatenGeladen) << prompts().join("|").toStdString();
    tester().clearLog();
    // Ctrl+A selects the whole text, so the typing that follows replaces it.
    auto selectAll = [](plat::Control& c) { testsupport::sendKey(c, Qt::Key_A, {}, Qt::ControlModifier); };

    testsupport::press(*win().Fehler_löschen_But);
    testsupport::pickTab(*win().CVTab, 1);
    // Text box 3 on page 1 holds CV3.
    auto& cv3 = win().ctl<plat::TextBox>("CV_Txt", 3);
    selectAll(cv3);
    typeText(cv3, "99");
    ASSERT_EQ(cv3.Text(), "99");
    // Checkbox 4 of CV29 starts unchecked; clicking it sets bit 4, which is worth 16.
    auto& useTable = win().ctl<plat::CheckBox>("CV29_Bit_Chk", 4);
    ASSERT_EQ(useTable.Value(), plat::vbUnchecked);
    testsupport::clickButton(useTable);

    testsupport::press(*win().FahrstKennlinieBut);
    auto& s = prg().DCCProgSpeed();
    ASSERT_TRUE(s.isVisible());
    selectAll(*s.CVAdrTxt);
    typeText(*s.CVAdrTxt, "68");
    selectAll(*s.CVValTxt);
    typeText(*s.CVValTxt, "77");
    testsupport::press(*s.OKBut);
    ASSERT_FALSE(s.isVisible());
    ASSERT_TRUE(win().Enabled());

    EXPECT_EQ(cv3.Text(), "99");
    EXPECT_EQ(useTable.Value(), plat::vbChecked);
    EXPECT_EQ(win().ErrClrChk->Value(), plat::vbChecked);
    EXPECT_TRUE(tester().received(sim::Family::Any).empty());
    std::vector<int> table;
    // The table is taken after the speed-table edit, so CV68 in it is already 77.
    for (int cv = 67; cv <= 94; ++cv) table.push_back(form().CVImage[cv]);

    win().BeendenMenu->trigger();
    expectBackInMain();
    EXPECT_TRUE(prompts().isEmpty()) << prompts().join("|").toStdString();
    // Only the CV block is written, because the name and the mapping stayed unchanged.
    ASSERT_EQ(tester().blockWrites(), std::vector<int>{cvBlock()});
    const auto cvs = tester().cvBlock();
    EXPECT_EQ(cvs[2], 99) << "CV3";
    // 22 is the decoder's 6 with the checkbox's 16 added.
    EXPECT_EQ(cvs[28], 6 | 16) << "CV29";
    // CV30 is written as 0 because the error-clear checkbox was ticked.
    EXPECT_EQ(cvs[29], 0) << "CV30";
    EXPECT_EQ(cvs[67], 77) << "CV68";
    // Indices 66 to 93 hold CV67 to CV94.
    std::vector<int> written(cvs.begin() + 66, cvs.begin() + 94);
    EXPECT_EQ(written, table) << "the speed table as the user left it";
}

// The macro editor opens over the editor, which waits disabled until it closes and then has the focus.
TEST_F(Editor, QuandrixBearbeitenOpensTheMacroEditorAndGetsTheFocusBack) {
    openLoaded();
    auto& mw = prg().Quandrix_Win();
    win().Bearbeiten->trigger();
    EXPECT_TRUE(mw.isVisible());
    // The macro editor is shown with a real size, not as an empty geometry.
    EXPECT_FALSE(mw.geometry().isEmpty());
    EXPECT_FALSE(win().Enabled());
    EXPECT_EQ(plat::Form::activeForm(), &mw);

    mw.BeendenMenu->trigger();
    EXPECT_FALSE(mw.isVisible());
    EXPECT_TRUE(win().Enabled());
    EXPECT_EQ(plat::Form::activeForm(), &win());
    EXPECT_TRUE(tester().received(sim::Family::Any).empty()) << "opening and closing it sends nothing";
}

// ---- firmware update -----------------------------------------------------------------------------------------

class EditorUpdate : public Editor {
public:
    // The opened 64 KB decoder, its update file in Conf.
    void SetUp() override {
        Editor::SetUp();
        // The 64 KB image is built, and placeIdu puts its update file into Conf.
        img_ = image(64);
        placeIdu(64, img_);
    }
    idu::Image img_;
    // The file offers version 14 with article number "99999" and a different name; only the file
    // dialog of the hidden switch can pick it.
    QString otherFile() {
        const QString path = env.file("Conf/Anders.idu");
        env.writeFile("Conf/Anders.idu", idu::appFile(img_, 117, "99999", 14));
        return path;
    }
};

TEST_F(EditorUpdate, TheUpdateCommandFollowsTheAnswersAndTheFile) {
    const QString warning = CVWin::update_warning();
    const QString current = "Die Version des Decoders ist aktuell!\nTrotzdem updaten?";
    // This is the record kept while an update is pending; below, its " 14 " line is replaced by
    // the CV7 the case starts with.
    const QByteArray pending = " 11 \r\n 22 \r\n 33 \r\n 44 \r\n 64101 \r\n 14 \r\n";
    struct Case {
        const char* what;
        int cv7;                                 // the decoder's version (the list offers 14)
        std::function<void(EditorUpdate&)> set;  // before the command
        std::deque<int> answers;
        QStringList boxes;
        int flashed;  // 0 untouched, 1 the image, 2 partly written
        QString cv7After;
        bool recordPending;
    } cases[] = {
        {"current version, No", 14, nullptr, {plat::vbNo}, {current}, 0, "14", false},
        {"current version, Yes, then No to the warning", 14, nullptr, {plat::vbYes, plat::vbNo}, {current, warning},
         0, "14", false},
        {"No to the warning", 12, nullptr, {plat::vbNo}, {warning}, 0, "12", false},
        {"wrong key", 12,
         [](EditorUpdate& e) { e.environment().writeFile("Conf/KV64T_14.idu", idu::bootFile(e.img_, 123)); },
         {plat::vbYes}, {warning, "Falsches Fileformat!"}, 0, "12", true},
        {"wrong article number", 12,
         [](EditorUpdate& e) { e.environment().writeFile("Conf/KV64T_14.idu", idu::appFile(e.img_, 117, "63480", 14)); },
         {plat::vbYes}, {warning, "Diese Update ist nicht für den Decoder geeignet!"}, 0, "12", true},
        {"missing file", 12, [](EditorUpdate& e) { QFile::remove(e.environment().file("Conf/KV64T_14.idu")); }, {plat::vbYes},
         {warning, "Update File existiert nicht!"}, 0, "12", true},
        {"success", 12, nullptr, {plat::vbYes}, {warning}, 1, "14", false},
        {"current version updated anyway", 14, nullptr, {plat::vbYes, plat::vbYes}, {current, warning}, 1, "14",
         false},
        {"failed transfer", 12,
         [](EditorUpdate& e) {
             e.environment().tester.addKnob(
                 {.kind = sim::KnobKind::NoAnswer, .sel = {.family = sim::Family::Command, .command = 16}});
         }, {plat::vbYes},
         {warning, "Kein Ack erhalten!", kBrokenRescued}, 2, "12", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tester().loadProfile(sim::Profile::Default);
        // Index 6 is CV7, so each case reads a decoder of that version.
        tester().setCvBlockByte(6, std::uint8_t(c.cv7));
        tester().clearKnobs();
        placeIdu(64, img_);
        // The record is cleared before each case, so recordPending shows only what this one update
        // left behind.
        ASSERT_TRUE(upd().clear_lastupdate());
        main().MV2Menu->trigger();
        ASSERT_TRUE(win().DatenGeladen);
        env.boxes->boxes.clear();
        // set runs after the read, so it changes only the file or the tester used by the update
        // itself.
        if (c.set) c.set(*this);
        const auto flashBefore = tester().flash();
        env.boxes->answers = c.answers;

        win().Upd_ausf_Menu->trigger();
        EXPECT_EQ(prompts(), c.boxes);
        if (!env.boxes->boxes.empty()) {
            EXPECT_EQ(env.boxes->boxes[0].style, plat::vbYesNo);
            // The first box is titled Update when the decoder is already at version 14, and
            // Hinweis when it is behind.
            EXPECT_EQ(env.boxes->boxes[0].title, c.cv7 == 14 ? "Update" : "Hinweis");
        }
        if (c.flashed == 1) {
            EXPECT_TRUE(flashEquals(expectedFlash(img_, 64), 117));
        } else if (c.flashed == 0) {
            // A case that is refused before the transfer leaves the flash exactly as it was; a
            // partly written flash is not compared.
            EXPECT_TRUE(tester().flash() == flashBefore);
        }
        EXPECT_EQ(win().CV7_Label->Caption(), c.cv7After);
        EXPECT_EQ(QString::number(form().CVImage[7]), c.cv7After);
        if (c.recordPending) {
            QByteArray want = pending;
            // Every pending case starts at version 12, so the record's last line reads " 12 "
            // instead of " 14 ".
            want.replace(" 14 \r\n", " " + QByteArray::number(c.cv7) + " \r\n");
            EXPECT_EQ(record(), want);
        } else {
            EXPECT_EQ(record(), clearedRecord());
        }
        // Without the hidden switch, no file dialog is opened.
        EXPECT_TRUE(env.dialogs->titles.isEmpty());
        EXPECT_FALSE(prg().WaitWin().Visible());
        EXPECT_TRUE(win().Visible());
        env.boxes->answers.clear();
        tester().clearKnobs();
        win().BeendenMenu->trigger();
    }
}

// An update that breaks off without its record leaves a decoder that nothing can rescue: when the record
// cannot be written the update does not start, the box names the file, and the editor stays usable.
TEST_F(EditorUpdate, AnUpdateWhoseRecordCannotBeWrittenDoesNotStart) {
    const QString path = env.file("Conf/lastupdate.inf");
    const QString box = "Datei konnte nicht geschrieben werden!\r" + QDir::toNativeSeparators(path) +
                        "\rOhne diese Datei ließe sich ein abgebrochenes Update nicht retten. Das Update wird "
                        "nicht gestartet.";
    const QString conf = env.file("Conf");
    const auto confPermissions = QFile::permissions(conf);
    struct Case {
        const char* what;
        std::function<void()> block, unblock;
        bool byPermission;  // binds only a user the folder's permissions apply to
    };
    const Case cases[] = {
        {"a folder of that name",
         [&] {
             // A folder takes the name of the record file.
             QFile::remove(path);
             QDir().mkdir(path);
         },
         [&] { QDir().rmdir(path); }, false},
        {"a link into a folder that is gone",
         [&] {
             QFile::remove(path);
             // A link to a file inside a folder that does not exist, so writing through the link
             // fails.
             QFile::link(env.file("Weg/lastupdate.inf"), path);
         },
         [&] { QFile::remove(path); }, false},
        {"a read-only folder", [&] { QFile::setPermissions(conf, QFileDevice::ReadOwner | QFileDevice::ExeOwner); },
         [&] { QFile::setPermissions(conf, confPermissions); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tester().loadProfile(sim::Profile::Default);
        ASSERT_TRUE(upd().clear_lastupdate());
        main().MV2Menu->trigger();
        ASSERT_TRUE(win().DatenGeladen);
        c.block();
        // The probe is tried only in the permission case; if it can still be written there, the
        // folder does not bind this process, so the case is undone and skipped.
        if (QFile probe(env.file("Conf/probe")); c.byPermission && probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            c.unblock();
            win().BeendenMenu->trigger();
            continue;
        }
        const auto flashBefore = tester().flash();
        tester().clearLog();
        env.boxes->boxes.clear();
        env.boxes->answers = {plat::vbYes};

        win().Upd_ausf_Menu->trigger();

        // The warning is answered Yes, and then the file box names the native path; its lines are
        // separated by \r.
        EXPECT_EQ(prompts(), (QStringList{CVWin::update_warning(), box}));
        EXPECT_EQ(env.boxes->boxes.back().title, "Dateifehler");
        EXPECT_EQ(env.boxes->boxes.back().style, plat::vbCritical);
        EXPECT_TRUE(tester().received(sim::Family::Any).empty()) << "something was sent to the decoder";
        EXPECT_TRUE(tester().flash() == flashBefore);
        EXPECT_TRUE(env.dialogs->titles.isEmpty());
        EXPECT_EQ(win().CV7_Label->Caption(), "12");
        EXPECT_TRUE(win().Visible());
        EXPECT_TRUE(win().Enabled());
        // No transfer job is left running and the wait window is closed, so the editor can be used
        // at once.
        EXPECT_FALSE(prg().Jobs().running());
        EXPECT_FALSE(prg().WaitWin().Visible());

        // The record writable again, the same command updates the decoder.
        c.unblock();
        env.boxes->boxes.clear();
        env.boxes->answers = {plat::vbYes};
        win().Upd_ausf_Menu->trigger();
        EXPECT_EQ(prompts(), QStringList{CVWin::update_warning()});
        EXPECT_TRUE(flashEquals(expectedFlash(img_, 64), 117));
        EXPECT_EQ(win().CV7_Label->Caption(), "14");
        // A successful update clears the record again.
        EXPECT_EQ(record(), clearedRecord());
        win().BeendenMenu->trigger();
    }
}

TEST_F(EditorUpdate, TheHiddenSwitchLetsTheUserPickAnyFileOfTheRightKind) {
    openLoaded();
    clickLabel6();
    // The dialog will return the path of Anders.idu, which needs the switch because its article
    // number differs.
    env.dialogs->names.push_back(otherFile());
    env.boxes->answers = {plat::vbYes};
    win().Upd_ausf_Menu->trigger();
    EXPECT_EQ(env.dialogs->titles, QStringList{"Load Idu-File"});
    EXPECT_EQ(prompts(), QStringList{CVWin::update_warning()});
    EXPECT_TRUE(flashEquals(expectedFlash(img_, 64), 117));
    EXPECT_EQ(win().CV7_Label->Caption(), "14");
    EXPECT_EQ(record(), clearedRecord());

    // Coming back from the wait window activated the editor: the switch is off, its caption stays.
    EXPECT_FALSE(form().SkipArtCheck);
    EXPECT_EQ(win().Label6->Caption(), "UpdateEgal");
    clickLabel6();
    ASSERT_TRUE(form().SkipArtCheck);

    // The dialog cancelled: the loader says so, nothing more, and the record stays pending.
    env.boxes->boxes.clear();
    // The decoder is now at version 14, so the current-version question comes first and then the
    // warning; both get Yes.
    env.boxes->answers = {plat::vbYes, plat::vbYes};
    win().Upd_ausf_Menu->trigger();
    ASSERT_EQ(prompts().size(), 3);
    EXPECT_EQ(prompts()[2], "Update File existiert nicht!");
    // A second dialog was opened; with no name queued, it returns none.
    EXPECT_EQ(env.dialogs->titles.size(), 2);
    EXPECT_NE(record(), clearedRecord());
}

TEST_F(EditorUpdate, AVersionACvCannotHoldLeavesCv7AsItWas) {
    // Each version is one that CV7 cannot take: a fraction, a value beyond a byte, and text that
    // is not a number.
    for (const char* version : {"14.5", "300", "x"}) {
        SCOPED_TRACE(version);
        tester().loadProfile(sim::Profile::Default);
        ASSERT_TRUE(upd().clear_lastupdate());
        main().MV2Menu->trigger();
        ASSERT_TRUE(win().DatenGeladen);
        // Entry 4 of the current type's row holds the version that the update offers.
        dec().DecTab[dec().DecIndex][4] = version;
        env.boxes->boxes.clear();
        env.boxes->answers = {plat::vbYes};
        win().Upd_ausf_Menu->trigger();
        // The flash is still written; only CV7 keeps its old value of 12.
        EXPECT_TRUE(flashEquals(expectedFlash(img_, 64), 117));
        EXPECT_EQ(prompts(), QStringList{CVWin::update_warning()});
        EXPECT_EQ(win().CV7_Label->Caption(), "12");
        EXPECT_EQ(form().CVImage[7], 12);
        EXPECT_EQ(record(), clearedRecord());
        win().BeendenMenu->trigger();
        // The type table is filled again, so the next version starts from the usual entry.
        fillTypes(dec());
    }
}

}  // namespace
