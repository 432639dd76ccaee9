// The sound window against the simulated tester: opening with its identification, the SUSI CV read and
// its attempts, module and bank, the box checks, backup and restore, the closing, and the sound upload.
#include "support/SusiTest.h"

#include "cveditor/Formular.h"
#include "dccprog/SoundWin.h"
#include "link/LocoNet.h"
#include "macro/Quandrix_Modul.h"
#include "platform/BoxMark.h"
#include "update/WaitWin.h"

#include <QDir>
#include <QFileInfo>

using namespace updtest;

namespace {

// Wraps the SUSI test fixture with shortcuts for opening the sound window; the shared tester and
// pump come from SusiTest.
class Sound : public SusiTest {
public:
    SoundWin& win() { return prg().SoundWin(); }
    // The log is cleared before the menu opens the window, so susiTraffic() afterwards holds
    // exactly what the opening sent.
    void open() {
        tester().clearLog();
        main().SoundPrgMenu->trigger();
    }
    // Opens and asserts that the decoder data loaded; then it clears the log and the recorded
    // boxes so later checks see only what the test itself causes.
    void openReady() {
        open();
        // The failure message lists the prompts shown, which is where a failed identification
        // reports itself.
        ASSERT_TRUE(win().SoundDatenGeladen) << prompts().join("|").toStdString();
        ASSERT_TRUE(win().Visible());
        tester().clearLog();
        env.boxes->boxes.clear();
    }
};

// Builds the expected SUSI write of value v to CV cv from cv-1: the high part is added to 0x7C and
// the low byte follows. For CV 1021, 1020 gives 0x7C+3 = 0x7F and 252; for CV 897, 896 gives 0x7F
// and 128.
std::vector<int> writeByte(int cv, int v) { return {0x7C + ((cv - 1) >> 8), (cv - 1) & 255, v}; }

// ---- opening ------------------------------------------------------------------------------------------

TEST_F(Sound, OpeningIdentifiesTheDecoderAndSelectsModuleAndBank) {
    // Module 2 and bank 4 are preset in the tester, so the opening must pick them up from these
    // two CVs.
    tester().setSusiCv(897, 2);
    tester().setSusiCv(1021, 4);
    // The slider is moved away from 127 so the closing test can see it reset.
    main().SpeedSlider->setValue(40);
    open();
    EXPECT_TRUE(prompts().isEmpty()) << prompts().join("|").toStdString();
    EXPECT_TRUE(win().Visible());
    EXPECT_EQ(win().Caption(), "Sound laden");
    // The main window stays enabled, but its driving frame, programming frame and options menu are
    // locked while the sound window is open.
    EXPECT_TRUE(main().Enabled());
    EXPECT_FALSE(main().FahrpultFrame->Enabled());
    EXPECT_FALSE(main().ProgFrame->Enabled());
    EXPECT_FALSE(main().OptMenu->Enabled());

    const auto cv = tester().cvBlock();
    // The number joins three CV bytes: with 5, 82 and 5 it gives 5000 + 820 + 5/10 = 5820, the
    // last byte being divided as an integer.
    EXPECT_EQ(win().ArtNrLbl->Caption(),
              QString("Velk  %1").arg(cv[260] * 1000 + cv[261] * 10 + cv[262] / 10));
    EXPECT_EQ(win().LoknameLbl->Caption(), "Testlok 1");
    EXPECT_EQ(win().SerienrLbl->Caption(), "07654321");
    EXPECT_EQ(win().DatumLbl->Caption(), "05.01.2024 22:17:36");
    EXPECT_EQ(win().CV7_Label->Caption(), "12");
    EXPECT_EQ(win().BootVerLbl->Caption(), "5");
    // Showing the locomotive name must not mark the form's name as changed.
    EXPECT_FALSE(prg().Formular().LoknameGeaendert);

    // Module 2 and bank 4 were selected, and the selections wrote them back.
    EXPECT_EQ(win().SusiModulNr, 2);
    // Option index 1 is module 2; the options are numbered from 0.
    EXPECT_TRUE((*win().SusiNrOpt)(1).Value());
    // Selecting module 2 moves the address box to 940.
    EXPECT_EQ(win().CVAdrTxt->Text(), "940");
    EXPECT_EQ(win().SusiBankCombo->ListIndex(), 4);
    EXPECT_EQ(win().SusiBankCombo->List(4), "Bank D");
    // Besides the identification, the opening talks SUSI at least twice: the module read and the
    // two write-backs.
    const auto traffic = susiTraffic();
    ASSERT_GE(traffic.size(), 2u);
    // The last transfer of the opening is the bank write-back to CV 1021.
    EXPECT_EQ(traffic[traffic.size() - 1], writeByte(1021, 4));
    EXPECT_EQ(traffic[9], writeByte(897, 2));  // after the nine instructions of the module read

    // A later activation does nothing.
    tester().clearLog();
    // Activating the window again must not repeat the identification or the write-backs.
    win().Form_Activate();
    EXPECT_TRUE(susiTraffic().empty());
}

// A first successful opening leaves an image of the decoder loaded; the second opening, with no
// decoder, must not write that image back on close.
TEST_F(Sound, AFailedIdentificationClosesWithoutWriteBackAndGivesTheMainWindowBack) {
    openReady();
    // Closes the first opening, which writes its block; the block writes checked at the end count
    // only from the clearLog below.
    win().closeRequest();
    // With no decoder answering, reading the CVs fails on the next opening.
    tester().setDecoderPresent(false);
    tester().clearLog();
    env.boxes->boxes.clear();
    main().SoundPrgMenu->trigger();
    EXPECT_TRUE(prompts().contains("CV's konnten nicht gelesen werden!")) << prompts().join("|").toStdString();
    EXPECT_FALSE(win().SoundDatenGeladen);
    EXPECT_FALSE(win().Visible());
    EXPECT_TRUE(main().FahrpultFrame->Enabled());
    EXPECT_TRUE(main().OptMenu->Enabled());
    win().closeRequest();
    // blockWrites() was emptied by clearLog after the first close, so any entry here would come
    // from the failed opening or its close.
    EXPECT_TRUE(tester().blockWrites().empty()) << "the earlier decoder's image must not be written";
}

// ---- reading a SUSI CV -----------------------------------------------------------------------------------

TEST_F(Sound, ReadingConfirmsAtOnceAfterThreeFailedAttemptsOrNever) {
    // The argument of read_susi_cv is one below the CV number the tester stores: reading 904
    // returns CV 905.
    openReady();
    tester().setSusiCv(905, 0xA5);
    EXPECT_EQ(win().read_susi_cv(904), 0xA5);
    // One read costs nine SUSI transfers, from the request that starts with 0x7B to the
    // confirmation that carries the value read.
    EXPECT_EQ(susiTraffic().size(), 9u);
    EXPECT_EQ(susiTraffic()[0], (std::vector<int>{0x7B, 904 & 255, 0xE8}));
    EXPECT_EQ(susiTraffic()[8], (std::vector<int>{0x77, 904 & 255, 0xA5}));

    // Unreadable for three attempts, readable for the fourth.
    tester().clearLog();
    // Three attempts take 3 × 9 = 27 data phases; the poller makes the CV readable once that many
    // have gone by, so the fourth attempt succeeds.
    tester().setSusiUnreadable(905, true);
    env.pump->addPoller(this, [this](double) {
        if (tester().dataPhases().size() >= 27) tester().setSusiUnreadable(905, false);
    });
    EXPECT_EQ(win().read_susi_cv(904), 0xA5);
    // 36 transfers are four attempts of nine each.
    EXPECT_EQ(susiTraffic().size(), 36u);
    env.pump->removePollers(this);

    tester().clearLog();
    tester().setSusiUnreadable(905, true);
    // If the CV never becomes readable, the read gives up after the same four attempts and returns
    // -1.
    EXPECT_EQ(win().read_susi_cv(904), -1);
    EXPECT_EQ(susiTraffic().size(), 36u);
    win().CVAdrTxt->setText("905");
    win().ReadCvBut->Click();
    EXPECT_EQ(win().CVValTxt->Text(), "--");  // "Err" fails the value check
}

// A module or bank chosen while a read still talks to the tester writes nothing; the window must go on showing
// and using the module and bank in effect, or a later backup takes the wrong module or none.
TEST_F(Sound, AModuleOrBankChosenWhileAReadRunsIsUndone) {
    // The initial opening left module 1 selected; the poller picks module 2 during the first data
    // phase of the read.
    openReady();
    ASSERT_EQ(win().SusiModulNr, 1);
    tester().setSusiCv(905, 7);
    bool clicked = false;
    env.pump->addPoller(this, [&](double) {
        // Waits until the read has started its first data phase, and clicks once only.
        if (clicked || tester().dataPhases().empty()) return;
        clicked = true;
        (*win().SusiNrOpt)(1).setValue(true);  // the user picks module 2
    });
    win().CVAdrTxt->setText("905");
    win().ReadCvBut->Click();
    env.pump->removePollers(this);
    ASSERT_TRUE(clicked);
    EXPECT_EQ(win().CVValTxt->Text(), "7");
    // The choice made mid-read is rolled back in the module number, in both options, and in the
    // address box.
    EXPECT_EQ(win().SusiModulNr, 1);
    EXPECT_TRUE((*win().SusiNrOpt)(0).Value());
    EXPECT_FALSE((*win().SusiNrOpt)(1).Value());
    EXPECT_EQ(win().CVAdrTxt->Text(), "905");
    // Nine transfers are the read alone; the module choice made during it wrote nothing.
    EXPECT_EQ(susiTraffic().size(), 9u) << "only the read";

    // The same for a bank chosen during a read.
    tester().clearLog();
    clicked = false;
    // The bank choice mid-read must leave the combo on the index it had before the read.
    const int bankBefore = win().SusiBankCombo->ListIndex();
    env.pump->addPoller(this, [&](double) {
        if (clicked || tester().dataPhases().empty()) return;
        clicked = true;
        win().SusiBankCombo->setListIndex(3);
    });
    win().ReadCvBut->Click();
    env.pump->removePollers(this);
    ASSERT_TRUE(clicked);
    EXPECT_EQ(win().SusiBankCombo->ListIndex(), bankBefore);
    EXPECT_EQ(susiTraffic().size(), 9u) << "only the read";

    // Once the read is over the same click selects module 2.
    tester().clearLog();
    (*win().SusiNrOpt)(1).setValue(true);
    // Once no read is running, the same option click takes effect at once.
    EXPECT_EQ(win().SusiModulNr, 2);
    EXPECT_EQ(win().CVAdrTxt->Text(), "940");
    // The choice sends exactly one transfer: module 2 written to CV 897.
    EXPECT_EQ(susiTraffic(), (std::vector<std::vector<int>>{writeByte(897, 2)}));
}

// ---- the boxes ----------------------------------------------------------------------------------------

TEST_F(Sound, AddressAndValueBoxesCheckThemselvesAndGuardTheTransfers) {
    // Each case gives the address text, the value text, what the address box then shows, which
    // boxes turn red, and whether the write button sends anything.
    openReady();
    struct Case {
        QString adr, val;
        QString adrShown;
        bool adrRed, valRed;
        bool sends;
    } cases[] = {
        {"1024", "7", "1024", false, false, true},  {"897", "255", "897", true, false, true},
        {"1025", "7", "1025", true, false, false},   {"899", "7", "899", true, false, true},
        {"896", "7", "896", true, false, false},
        {"9a", "7", "--", true, false, false},        {"905", "256", "905", false, true, false},
        {"", "7", "", true, false, false},            {"905", "x", "905", false, true, false},
    };
    // Among the cases, 897 and 1024 send while 896 and 1025 do not. 897 and 899 are marked red yet
    // still send, so a red address alone does not block the write; a bad value or a non-number
    // does.
    for (const auto& c : cases) {
        SCOPED_TRACE((c.adr + " " + c.val).toStdString());
        win().CVAdrTxt->setText(c.adr);
        win().CVValTxt->setText(c.val);
        EXPECT_EQ(win().CVAdrTxt->Text(), c.adrShown);
        // Foreground and background mark together; the background matters for the empty address,
        // where there is no text to show red.
        EXPECT_EQ(win().CVAdrTxt->ForeColor() == plat::vbRed, c.adrRed);
        EXPECT_EQ(win().CVValTxt->ForeColor() == plat::vbRed, c.valRed);
        // The field's ground shows the mark where there is no text to colour ("").
        EXPECT_EQ(win().CVAdrTxt->BackColor() == plat::BoxErrorBackColor, c.adrRed);
        EXPECT_EQ(win().CVValTxt->BackColor() == plat::BoxErrorBackColor, c.valRed);
        // Clears only the log, so each case's send is judged on its own.
        tester().clearLog();
        win().WriteCvBut->Click();
        EXPECT_EQ(!susiTraffic().empty(), c.sends);
        if (c.sends) {
            // Only cases that send reach this, and their texts are plain numbers, so toInt yields
            // the CV and value given to writeByte.
            EXPECT_EQ(susiTraffic()[0], writeByte(c.adr.toInt(), c.val.toInt()));
        }
    }
    // "256" stays red with all bits clear; ticking a bit gives the value back.
    win().CVValTxt->setText("256");
    // The out-of-range value is kept in the box as typed.
    EXPECT_EQ(win().CVValTxt->Text(), "256");
    for (int i = 0; i <= 7; ++i) EXPECT_EQ((*win().CV_Bit)(i).Value(), 0);
    // 129 is 128 + 1, so only bits 0 and 7 are set.
    win().CVValTxt->setText("129");
    EXPECT_EQ((*win().CV_Bit)(0).Value(), 1);
    EXPECT_EQ((*win().CV_Bit)(7).Value(), 1);
    (*win().CV_Bit)(7).setValue(0);
    // Clearing bit 7 of 129 leaves 1, and the box follows the bits.
    EXPECT_EQ(win().CVValTxt->Text(), "1");
}

// ---- backup and restore ------------------------------------------------------------------------------

TEST_F(Sound, BackupWritesFortyTwoLinesAndRestoreWritesThemBackInOrder) {
    // Module 1 and bank 2: the forty CVs 900..939 hold 100..139 in bank 2, so the backup must read
    // from the selected bank.
    tester().setSusiCv(897, 1);
    tester().setSusiCv(1021, 2);
    for (int cv = 900; cv <= 939; ++cv) tester().setSusiCvInBank(2, cv, std::uint8_t(cv - 800));
    // CV 903 cannot be read, so its backup line carries -1.
    tester().setSusiUnreadable(903, true);
    openReady();
    const QString file = env.file("Conf/modul1.scv");
    // The scripted dialog answers the save dialog with this name.
    env.dialogs->names.push_back(file);
    win().CVS_Save_But->Click();
    EXPECT_TRUE(prompts().isEmpty()) << prompts().join("|").toStdString();
    EXPECT_TRUE(win().ProgFrame->Enabled());
    EXPECT_FALSE(prg().WaitWin().Visible());
    // Lines end in CR LF; SkipEmptyParts drops the empty piece after the final line break.
    const QStringList lines = QString::fromLatin1(env.readFile("Conf/modul1.scv")).split("\r\n", Qt::SkipEmptyParts);
    // 42 lines: CV 897, CV 1021 and the forty CVs 900..939.
    ASSERT_EQ(lines.size(), 42);
    // Two print items: the value starts in column 15, numbers with their sign blank and a trailing blank.
    const auto line = [](int cv, int v) {
        // For 897 and 1 this gives " 897" padded to 14 characters, then " 1 "; a negative number
        // takes the sign's place, so -1 gives "-1 ".
        return QString(" %1").arg(cv).leftJustified(14) + (v < 0 ? QString::number(v) : " " + QString::number(v)) + " ";
    };
    EXPECT_EQ(lines[0], line(897, 1));
    EXPECT_EQ(lines[1], line(1021, 2));
    EXPECT_EQ(lines[2], line(900, 100));
    // Index 5 is CV 903: two header lines and then 900, 901, 902, 903.
    EXPECT_EQ(lines[5], line(903, -1));
    EXPECT_EQ(lines[41], line(939, 139));

    // The restore sends every pair in file order but the -1.
    tester().clearLog();
    env.dialogs->names.push_back(file);
    win().CVS_Load_But->Click();
    const auto traffic = susiTraffic();
    // 41 transfers: every one of the 42 lines except the -1 of CV 903.
    ASSERT_EQ(traffic.size(), 41u);
    EXPECT_EQ(traffic[0], writeByte(897, 1));
    EXPECT_EQ(traffic[1], writeByte(1021, 2));
    EXPECT_EQ(traffic[2], writeByte(900, 100));
    // Index 5 is already CV 904, since the skipped 903 shifts everything after it by one.
    EXPECT_EQ(traffic[5], writeByte(904, 104));
}

// A file with any bad pair is refused whole: even the valid first pair is not sent.
TEST_F(Sound, DamagedOrCancelledFilesSendNothing) {
    openReady();
    struct Case {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"a word", " 897          1 \r\n abc          2 \r\n"},
        {"an incomplete last pair", " 897          1 \r\n 1021 \r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        env.writeFile("Conf/bad.scv", c.bytes);
        env.dialogs->names.push_back(env.file("Conf/bad.scv"));
        tester().clearLog();
        env.boxes->boxes.clear();
        win().CVS_Load_But->Click();
        // The prompt is the message, a CR, and the file's path in native separators.
        EXPECT_EQ(prompts(), QStringList{"Falsches Dateiformat!\r" + QDir::toNativeSeparators(env.file("Conf/bad.scv"))});
        EXPECT_TRUE(susiTraffic().empty());
    }
    // A cancel with a preset name ends the action.
    tester().clearLog();
    // std::nullopt makes the scripted dialog act as cancelled, once for the restore and once for
    // the backup.
    env.dialogs->names.push_back(std::nullopt);
    win().CVS_Load_But->Click();
    env.dialogs->names.push_back(std::nullopt);
    win().CVS_Save_But->Click();
    EXPECT_TRUE(susiTraffic().empty());

    // A backup of no module writes no file.
    win().SusiModulNr = 0;
    env.boxes->boxes.clear();
    // Module number 0 was set just above; the backup must refuse it before it creates the file.
    env.dialogs->names.push_back(env.file("Conf/none.scv"));
    win().CVS_Save_But->Click();
    // The refusal creates no empty file.
    EXPECT_FALSE(QFile::exists(env.file("Conf/none.scv")));
    ASSERT_EQ(prompts().size(), 1);
    EXPECT_TRUE(prompts()[0].startsWith("Falsche Modul Nummer!"));
}

// A backup that cannot be written is said in the file-error box that names the file.
TEST_F(Sound, ABackupThatCannotBeWrittenNamesItsFile) {
    openReady();
    // A folder takes the file's name, so opening it for writing fails.
    ASSERT_TRUE(QDir().mkpath(env.file("Conf/ordner.scv")));
    struct Case {
        const char* what;
        const char* name;
    } cases[] = {
        {"a folder in its place", "Conf/ordner.scv"},
        {"under a missing folder", "Conf/fehlt/modul.scv"},
    };
    // Both cases fail at opening the file, one through the folder and one through a missing parent
    // folder.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        env.boxes->boxes.clear();
        env.dialogs->names.push_back(env.file(c.name));
        win().CVS_Save_But->Click();
        // The prompt names the file in native separators, like the format error.
        EXPECT_EQ(prompts(), QStringList{"Datei konnte nicht geschrieben werden!\r" + QDir::toNativeSeparators(env.file(c.name))});
        ASSERT_EQ(env.boxes->boxes.size(), 1u);
        EXPECT_EQ(env.boxes->boxes[0].title, "Dateifehler");
        // The message box is a plain OK box marked critical.
        EXPECT_EQ(env.boxes->boxes[0].style, plat::vbOKOnly | plat::vbCritical);
        EXPECT_TRUE(win().ProgFrame->Enabled());
        EXPECT_FALSE(prg().WaitWin().Visible());
    }
    // The failed save does not replace or remove the folder in the file's place.
    EXPECT_TRUE(QFileInfo(env.file("Conf/ordner.scv")).isDir());
}

// ---- closing -----------------------------------------------------------------------------------------

TEST_F(Sound, TwoCloseRequestsWriteTheCvBlockOnce) {
    // The slider is set away from 127 so that the close visibly resets it.
    openReady();
    main().SpeedSlider->setValue(40);
    EXPECT_TRUE(win().closeRequest());
    EXPECT_TRUE(win().closeRequest());
    // The second close request finds the block already written and writes nothing more.
    EXPECT_EQ(tester().blockWrites().size(), 1u);
    const auto cvb = tester().cvBlock();
    // Both entries of the written block are 255 after the close.
    EXPECT_EQ(cvb[253], 255);
    EXPECT_EQ(cvb[255], 255);
    EXPECT_FALSE(win().Visible());
    EXPECT_TRUE(main().FahrpultFrame->Enabled());
    EXPECT_TRUE(main().ProgFrame->Enabled());
    EXPECT_TRUE(main().OptMenu->Enabled());
    // Closing gives the main window back in full and sets the slider to 127.
    EXPECT_EQ(main().SpeedSlider->Value(), 127);
}

// ---- the upload --------------------------------------------------------------------------------------

TEST_F(Sound, UploadSendsTheFileAfterProbeEraseAndLength) {
    // Sizes 1 and 300: the second needs a non-zero high length byte.
    for (int size : {1, 300}) {
        SCOPED_TRACE(size);
        openReady();
        // The upload must clear the macro count and the macro entry filled in here.
        prg().Quandrix_Modul().macro_anzahl = 3;
        prg().Quandrix_Modul().macrotab(1, 1).Befehl = 5;
        QByteArray data;
        for (int i = 0; i < size; ++i) data.append(char(i * 7));
        env.writeFile("Conf/test.ds6", data);
        env.dialogs->names.push_back(env.file("Conf/test.ds6"));
        win().SusiLoadSndBut->Click();
        EXPECT_TRUE(prompts().isEmpty()) << prompts().join("|").toStdString();
        EXPECT_EQ(prg().Quandrix_Modul().macro_anzahl, 0);
        EXPECT_EQ(prg().Quandrix_Modul().macrotab(1, 1).Befehl, 0);
        // The file label shows the name without its folder and the length in bytes.
        EXPECT_EQ(win().SoundFileLbl->Caption(), QString("test.ds6 Länge: %1 Byte").arg(size));
        EXPECT_TRUE(win().SoundInfoLbl->Caption().startsWith("Ladezeit: ")) << win().SoundInfoLbl->Caption().toStdString();
        EXPECT_TRUE(win().Enabled());
        EXPECT_FALSE(prg().WaitWin().Visible());
        EXPECT_EQ(tester().susiSound(), std::vector<std::uint8_t>(data.begin(), data.end()));

        const auto t = susiTraffic();
        // 18 transfers: the nine of the probe read, three {0xA5,0xA5}, one {0xA0,0xA0}, three
        // length bytes and the start of the data.
        ASSERT_EQ(t.size(), 9u + 3 + 1 + 3 + 1 + 1);
        for (int i = 9; i < 12; ++i) EXPECT_EQ(t[i], (std::vector<int>{0xA5, 0xA5}));
        EXPECT_EQ(t[12], (std::vector<int>{0xA0, 0xA0}));
        // The length goes out in three bytes, low first: 300 gives 44, then 1, then 0.
        EXPECT_EQ(t[13], (std::vector<int>{0xA1, size & 255}));
        EXPECT_EQ(t[14], (std::vector<int>{0xA2, size >> 8}));
        // The third length byte is 0 for both sizes, since both are under 65536.
        EXPECT_EQ(t[15], (std::vector<int>{0xA3, 0}));
        EXPECT_EQ(t[16], (std::vector<int>{0xA4}));
        // The length as the tester's parameter, low byte first.
        const auto cmds = tester().channelCommands();
        ASSERT_GE(cmds.size(), 4u);
        const std::vector<std::pair<int, int>> tail(cmds.end() - 4, cmds.end());
        // The last four channel commands carry the same three length bytes as parameters 1 to 3,
        // after the command 9 with argument 9.
        EXPECT_EQ(tail, (std::vector<std::pair<int, int>>{{9, 9}, {1, size & 255}, {2, size >> 8}, {3, 0}}));
        // Closing between the two sizes makes the next openReady go through the opening again.
        win().closeRequest();
    }
}

TEST_F(Sound, AModuleThatRefusesTheDataShowsTheFailureNotALoadTime) {
    openReady();
    env.writeFile("Conf/test.ds6", QByteArray(300, 'x'));
    // The sound data is the 18th SUSI transfer of an upload (probe 9, start 3, erase 1, length 3, start of data 1).
    const sim::Selector soundData{.family = sim::Family::DataPhase, .command = 8, .nth = 18};
    // Each case spoils the reply to the data transfer in its own way and gives the text the info
    // label must show.
    struct Case {
        const char* what;
        sim::Knob knob;
        QString shown;
    } cases[] = {
        {"a closing reply that is no confirmation",
         {.kind = sim::KnobKind::ForcedReply, .sel = soundData, .arg = 0},
         " Fehler: Daten konnten nicht übertragen werden. "},
        // Its reply byte still reads 255.
        {"a garbled acknowledge",
         {.kind = sim::KnobKind::AlterAnswer, .sel = soundData, .arg = 1},
         "Ack nicht vollständig"},
        {"an acknowledge with a byte too many",
         {.kind = sim::KnobKind::ExtraByte, .sel = soundData, .arg = 0x7F},
         "Ack nicht vollständig"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tester().clearLog();
        tester().addKnob(c.knob);
        env.dialogs->names.push_back(env.file("Conf/test.ds6"));
        win().SusiLoadSndBut->Click();
        // Exactly 18 transfers: the upload stops at the data transfer and sends nothing after it.
        ASSERT_EQ(susiTraffic().size(), 18u);
        EXPECT_EQ(win().SoundInfoLbl->Caption(), c.shown);
        EXPECT_TRUE(win().Enabled());
        EXPECT_FALSE(prg().WaitWin().Visible());
        tester().clearKnobs();
    }
}

// The wait window goes while the sound window is still locked: the sound window, not the main window
// behind it, must be the active window afterwards, or it ends up hidden behind the main window.
TEST_F(Sound, AfterAnUploadTheSoundWindowIsActiveAgain) {
    // One case uploads the whole file and one fails at the probe; both must end with the sound
    // window active.
    openReady();
    env.writeFile("Conf/test.ds6", QByteArray(20, 'x'));
    struct Case {
        const char* what;
        bool probeFails;
        QString shown;
    } cases[] = {
        {"a whole upload", false, QString()},
        {"a module that does not answer the probe", true, "Soundmodul nicht ansprechbar"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // CV 901 is the probe; making it unreadable fails the upload before the erase.
        tester().setSusiUnreadable(901, c.probeFails);
        env.dialogs->names.push_back(env.file("Conf/test.ds6"));
        win().SusiLoadSndBut->Click();
        if (!c.shown.isEmpty()) {
            EXPECT_EQ(win().SoundInfoLbl->Caption(), c.shown);
        }
        EXPECT_FALSE(prg().WaitWin().Visible());
        EXPECT_TRUE(win().Visible());
        EXPECT_TRUE(win().Enabled());
        // The active form is checked directly: visible and enabled alone would not show whether
        // the main window came to the front.
        EXPECT_EQ(plat::Form::activeForm(), &win());
    }
    tester().setSusiUnreadable(901, false);
}

// What the labels under the upload button show is read whole: a file name of some length and the
// largest length still leave the length in view, above the result line.
TEST_F(Sound, TheSoundFileLabelShowsNameAndLengthWhole) {
    // The file label must sit above the info label, and the info label must sit inside the
    // programming frame.
    openReady();
    const plat::Label& file = *win().SoundFileLbl;
    const plat::Label& info = *win().SoundInfoLbl;
    EXPECT_LE(file.geometry().bottom(), info.geometry().top());
    EXPECT_LE(info.geometry().bottom(), win().ProgFrame->geometry().bottom());
    // The names are of different lengths, one with blanks; the length 16777215 is the widest the
    // label has to show.
    for (const QString& name : {QStringLiteral("Dampflok_BR01_Sound.ds6"), QStringLiteral("Diesellok V200 mit Horn Version 2.dsd"),
                                QStringLiteral("E-Lok_Baureihe_103_Sound.ds3")}) {
        SCOPED_TRACE(name.toStdString());
        win().SoundFileLbl->setCaption(name + QStringLiteral(" Länge: 16777215 Byte"));
        // Word-wrapped text in a rectangle as wide as the label and much taller; the wrapped
        // result must fit within the label's own width and height.
        const QRect need = QFontMetrics(file.font()).boundingRect(QRect(0, 0, file.width(), 10000), Qt::TextWordWrap,
                                                                  file.Caption());
        EXPECT_LE(need.width(), file.width());
        EXPECT_LE(need.height(), file.height());
    }
}

// Three failures and a cancel in turn; each failure resets its knob or setting before the next.
TEST_F(Sound, UploadFailuresStopAndSay) {
    openReady();
    env.writeFile("Conf/test.ds3", QByteArray(10, 'x'));
    // The module does not answer the probe: nothing is erased.
    tester().setSusiUnreadable(901, true);
    // With the probe unreadable, 36 transfers are the probe's four read attempts of nine each; no
    // erase follows.
    env.dialogs->names.push_back(env.file("Conf/test.ds3"));
    win().SusiLoadSndBut->Click();
    EXPECT_EQ(win().SoundInfoLbl->Caption(), "Soundmodul nicht ansprechbar");
    EXPECT_EQ(susiTraffic().size(), 36u);
    EXPECT_TRUE(win().Enabled());
    EXPECT_FALSE(prg().WaitWin().Visible());
    tester().setSusiUnreadable(901, false);

    // The erase is not acknowledged within the tester's wait.
    tester().clearLog();
    // An erase time of 100 outlasts the tester's wait, so the erase is never acknowledged; the
    // time goes back to 1 afterwards.
    tester().setSusiEraseTime(100);
    env.dialogs->names.push_back(env.file("Conf/test.ds3"));
    win().SusiLoadSndBut->Click();
    // After the erase timeout no sound data arrives in the module.
    EXPECT_EQ(win().SoundInfoLbl->Caption(), " Timeout beim Flash löschen!");
    EXPECT_TRUE(tester().susiSound().empty());
    tester().setSusiEraseTime(1);

    // A file of 16 MiB sends nothing.
    tester().clearLog();
    {
        // resize makes a file of exactly 16 MiB, one byte more than the 16777215 the label test
        // shows.
        QFile big(env.file("Conf/big.dsd"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(16 * 1024 * 1024));
    }
    env.dialogs->names.push_back(env.file("Conf/big.dsd"));
    // The size check comes before any SUSI transfer.
    win().SusiLoadSndBut->Click();
    EXPECT_EQ(win().SoundInfoLbl->Caption(), "Sounddatei zu groß!");
    // The label takes the refused file's name and length, so the user sees which file was refused.
    EXPECT_EQ(win().SoundFileLbl->Caption(), "big.dsd Länge: 16777216 Byte") << "the refused file, not the one before";
    EXPECT_TRUE(susiTraffic().empty());

    // Cancelled: labels and file stay.
    const QString before = win().SoundFileLbl->Caption();
    // A cancelled dialog leaves both the labels and the stored file path unchanged.
    env.dialogs->names.push_back(std::nullopt);
    win().SusiLoadSndBut->Click();
    EXPECT_EQ(win().SoundFileLbl->Caption(), before);
    // SoundFile still names the refused big file, since the cancel changed nothing.
    EXPECT_EQ(win().SoundFile, env.file("Conf/big.dsd"));
}

}  // namespace
