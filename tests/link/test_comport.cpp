// The COM port dialog (OK, the service access code, close, help key) and the service area's "OpenCom".
#include "app/MainWin.h"
#include "app/Start.h"
#include "dccprog/LNCV_Prog.h"
#include "link/ComPortWin.h"
#include "link/LocoNet.h"
#include "platform/RealServices.h"
#include "support/IdentifiedDecoder.h"

#include <QDir>
#include <QFileInfo>

namespace {

// This is the text of the box shown when a port number is refused or the port will not open.
const QString kPortError = "ComPort konnte nicht geöffnet werden!";

class ComPortDialog : public testsupport::ProgramTest {
protected:
    ComPortWin& dialog() { return prg().ComPortWin(); }
    Start& start() { return prg().Start(); }
    QByteArray cfg() const { return env.readFile("Conf/Korvalin.cfg"); }
    // ComPort_gesetzt is cleared before showing, so each test sees whether the dialog itself sets
    // it again.
    void show() {
        start().ComPort_gesetzt = false;
        dialog().Show();
    }
    void typeAndOk(const QString& text) {
        dialog().ComPortNrTxt.setText(text);
        dialog().OKButton_Click();
    }
    // Counts only the log entries the tester received, leaving out anything the tester sent
    // itself.
    int received() const {
        int n = 0;
        for (const auto& e : env.tester.log()) n += e.kind == sim::LogKind::Received;
        return n;
    }
};

TEST_F(ComPortDialog, ActivationShowsTheFilesFirstValue) {
    // The config's first line is the port text. The second line carries the #TRUE#/#FALSE# flag.
    env.writeFile("Conf/Korvalin.cfg", "3.5\r\n#TRUE#\r\n");
    show();
    EXPECT_EQ(dialog().Caption(), "ComPort Nummer");
    EXPECT_EQ(dialog().Label1.Caption(), "Nummer des ComPorts:");
    EXPECT_EQ(dialog().ComPortNrTxt.Text(), "3.5");
    dialog().Hide();
    QFile::remove(env.file("Conf/Korvalin.cfg"));
    show();  // no file: the box keeps its text
    EXPECT_EQ(dialog().ComPortNrTxt.Text(), "3.5");
}

TEST_F(ComPortDialog, RejectedNumbersShowTheBoxAndKeepTheDialog) {
    env.writeFile("Conf/Korvalin.cfg", "1\r\n#FALSE#\r\n");
    show();
    // "5" passes as a number but no device answers there. The other four are rejected as numbers.
    for (const char* text : {"COM3", "0", "", "70000", "5"}) {  // 5: no device there
        SCOPED_TRACE(text);
        env.boxes->boxes.clear();
        typeAndOk(text);
        ASSERT_EQ(env.boxes->boxes.size(), 1u);
        EXPECT_EQ(env.boxes->boxes[0].prompt, kPortError);
        EXPECT_EQ(env.boxes->boxes[0].title, "Fehler");
        EXPECT_EQ(env.boxes->boxes[0].style, plat::vbOKOnly | plat::vbCritical);
        EXPECT_TRUE(dialog().Visible());
        EXPECT_FALSE(start().ComPort_gesetzt);
        EXPECT_FALSE(prg().serial().portOpen());
        EXPECT_EQ(prg().MainWin().AusgTxt->Text(), "** ComPort Fehler **");
    }
    // A refused number leaves the config file exactly as it was.
    EXPECT_EQ(cfg(), QByteArray("1\r\n#FALSE#\r\n"));
}

TEST_F(ComPortDialog, AcceptedNumberOpensThePortAndIsStoredAsTyped) {
    struct Case {
        const char* text;
        int port;
        std::optional<bool> internet;
        QByteArray file;
    } cases[] = {
        {"4", 4, true, "4\r\n#TRUE#\r\n"},
        {"3.5", 4, false, "3.5\r\n#FALSE#\r\n"},
        {" 2x", 2, std::nullopt, "2\r\n\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The simulated tester sits on the expected port, so opening any other port would fail.
        env.port->setTesterPort(c.port);
        start().Internet_Einstellung = c.internet;
        show();
        typeAndOk(c.text);
        EXPECT_TRUE(env.boxes->boxes.empty());
        EXPECT_FALSE(dialog().Visible());
        EXPECT_TRUE(start().ComPort_gesetzt);
        EXPECT_EQ(prg().serial().commPort(), c.port);
        EXPECT_TRUE(prg().serial().portOpen());
        EXPECT_EQ(cfg(), c.file);
        // The main window's service area: the port now in use, and that it works.
        EXPECT_EQ(prg().MainWin().ComPortNrTxt->Text(), QString::number(c.port));
        EXPECT_EQ(prg().MainWin().AusgTxt->Text(), "** ComPort o.k. **");
    }
}

// A read-only installation: the port opens and holds for this run, the box says the settings were not
// saved, and the dialog closes as after a success.
TEST_F(ComPortDialog, APortThatOpensButCannotBeStoredHoldsForThisRun) {
    // A directory at the config path makes writing the file fail while the port itself still
    // opens.
    ASSERT_TRUE(QDir().mkpath(env.file("Conf/Korvalin.cfg")));
    start().Internet_Einstellung = true;
    show();
    typeAndOk("1");
    ASSERT_EQ(env.boxes->boxes.size(), 1u);
    EXPECT_EQ(env.boxes->boxes[0].prompt, "Die Einstellungen konnten nicht gespeichert werden!\r" +
                                              QDir::toNativeSeparators(env.file("Conf/Korvalin.cfg")) +
                                              "\rDer ComPort gilt nur bis zum Programmende.");
    EXPECT_EQ(env.boxes->boxes[0].title, "Dateifehler");
    EXPECT_EQ(env.boxes->boxes[0].style, plat::vbOKOnly | plat::vbCritical);
    EXPECT_FALSE(dialog().Visible());
    EXPECT_TRUE(start().ComPort_gesetzt);
    EXPECT_TRUE(prg().serial().portOpen());
    EXPECT_EQ(prg().serial().commPort(), 1);
    EXPECT_TRUE(QFileInfo(env.file("Conf/Korvalin.cfg")).isDir());
    // The failed save leaves Internet_Einstellung as it was.
    EXPECT_EQ(start().Internet_Einstellung, std::optional<bool>(true));
}

// Start-up may fail after it has opened the port; a number can only be set on a closed port.
TEST_F(ComPortDialog, OkOnAnOpenPortClosesItFirst) {
    // The port is already open before OK, yet OK on the same number succeeds without a box and
    // leaves port 2 open.
    env.openPort();
    env.port->setTesterPort(2);
    show();
    typeAndOk("2");
    EXPECT_TRUE(env.boxes->boxes.empty()) << env.boxes->prompts().join("|").toStdString();
    EXPECT_EQ(prg().serial().commPort(), 2);
    EXPECT_TRUE(prg().serial().portOpen());
    EXPECT_TRUE(start().ComPort_gesetzt);
}

// The digits are typed one at a time. Only the full "4093" acts, and it keeps port 1 and writes
// nothing to the config file.
TEST_F(ComPortDialog, AccessCodeOpensTheLncvWindowWithoutWritingTheFile) {
    env.writeFile("Conf/Korvalin.cfg", "7\r\n#FALSE#\r\n");
    show();
    auto& box = dialog().ComPortNrTxt;
    box.setText("");
    for (const char* typed : {"4", "40", "409"}) {
        box.setText(typed);
        EXPECT_TRUE(dialog().Visible()) << typed;
    }
    box.setText("4093");
    EXPECT_FALSE(dialog().Visible());
    EXPECT_TRUE(prg().LNCV_Prog().Visible());
    EXPECT_EQ(prg().MainWin().AusgTxt->Text(), "** ComPort o.k. **");
    EXPECT_TRUE(start().ComPort_gesetzt);
    EXPECT_TRUE(prg().serial().portOpen());
    EXPECT_EQ(prg().serial().commPort(), 1) << "the port as it was set";
    EXPECT_EQ(cfg(), QByteArray("7\r\n#FALSE#\r\n"));
    EXPECT_TRUE(env.boxes->boxes.empty());
}

TEST_F(ComPortDialog, AccessCodeOnAPortThatCannotOpenKeepsTheDialog) {
    // With no device present, the access code too shows the port error and does not open the LNCV
    // window.
    env.port->setDevicePresent(false);
    show();
    dialog().ComPortNrTxt.setText("4093");
    EXPECT_EQ(env.boxes->prompts(), QStringList{kPortError});
    EXPECT_TRUE(dialog().Visible());
    EXPECT_FALSE(start().ComPort_gesetzt);
    EXPECT_FALSE(prg().LNCV_Prog().Visible());
    EXPECT_EQ(prg().MainWin().AusgTxt->Text(), "** ComPort Fehler **");
}

TEST_F(ComPortDialog, ClosingEndsTheProgramWithoutSendingAnything) {
    show();
    // Closing throws ProgramEnded, is counted once as an end, and sends nothing to the tester.
    EXPECT_THROW(dialog().closeRequest(), plat::ProgramEnded);
    EXPECT_EQ(env.exit->ends, 1);
    EXPECT_EQ(received(), 0);
}

TEST_F(ComPortDialog, HelpKeyOpensTheFirstStepsPage) {
    show();
    EXPECT_EQ(dialog().HelpContextID(), 100070);
    // F1 is tried with focus on the text box and on the OK button. HelpAnker is cleared after each
    // try, so every control has to set it itself.
    for (plat::Control* c : {static_cast<plat::Control*>(&dialog().ComPortNrTxt),
                             static_cast<plat::Control*>(&dialog().OKButton)}) {
        EXPECT_EQ(c->HelpContextID(), 100070) << c->Name().toStdString();
        c->SetFocus();
        int key = plat::vbKeyF1;
        dialog().Form_KeyUp(key, 0);
        EXPECT_EQ(prg().MainWin().HelpAnker, "#main_firststeps");
        prg().MainWin().HelpAnker.clear();
    }
}

class OpenCom : public testsupport::ProgramTest {
protected:
    MainWin& mw() { return prg().MainWin(); }
};

TEST_F(OpenCom, ReportsTheOutcomeInTheOutputBox) {
    // "9" fails with only the output text and no message box.
    mw().ComPortNrTxt->setText("9");
    mw().OpenComBut_Click();
    EXPECT_EQ(mw().AusgTxt->Text(), "** ComPort Fehler **");
    EXPECT_TRUE(env.boxes->boxes.empty());

    // The same port number as the open port is accepted. After that the button reads GO, a single
    // read of CV 0 goes out, and the track is on.
    env.openPort();  // the port start-up opened is open; the test must reopen it all the same
    mw().ComPortNrTxt->setText("1");
    mw().OpenComBut_Click();
    EXPECT_EQ(mw().AusgTxt->Text(), "** ComPort o.k. **");
    EXPECT_EQ(mw().StopGoBut->Caption(), "GO");
    const auto reads = env.tester.progAccesses();
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].cv, 0);
    EXPECT_FALSE(reads[0].write);
    EXPECT_TRUE(env.tester.track());
    EXPECT_TRUE(env.boxes->boxes.empty());
    // Unlike the dialog, OpenCom never writes the config file.
    EXPECT_FALSE(QFile::exists(env.file("Conf/Korvalin.cfg")));

    mw().ComPortNrTxt->setText("COM1");
    mw().OpenComBut_Click();
    EXPECT_EQ(mw().AusgTxt->Text(), "** ComPort Fehler **");
}

TEST_F(OpenCom, TheOutputBoxIsOneLineStartingWithADash) {
    EXPECT_EQ(mw().AusgTxt->Text(), "-");
    EXPECT_FALSE(mw().AusgTxt->MultiLine());
}

// A port that cannot open leaves the working one open and in use: the program goes on on it.
TEST_F(OpenCom, APortThatCannotOpenKeepsTheWorkingOne) {
    testsupport::connectTester(env);
    mw().Show();
    // "9", "0" and "COM3" each fail, but port 1 stays open and in use.
    for (const char* number : {"9", "0", "COM3"}) {
        SCOPED_TRACE(number);
        mw().ComPortNrTxt->setText(number);
        mw().OpenComBut_Click();
        EXPECT_EQ(mw().AusgTxt->Text(), "** ComPort Fehler **");
        EXPECT_TRUE(prg().serial().portOpen());
        EXPECT_EQ(prg().serial().commPort(), 1);
    }

    // A CV read after the failures must reach the tester on port 1 and show its value 77, with no
    // box and no program end.
    env.tester.setCv(3, 77);
    env.tester.clearLog();
    mw().CVAdrTxt->setText("3");
    mw().ReadCvBut->Click();
    const auto reads = env.tester.progAccesses();
    ASSERT_EQ(reads.size(), 1u) << "the read went out on the old port";
    EXPECT_EQ(reads[0].cv, 3);
    EXPECT_EQ(mw().CVValTxt->Text(), "77");
    EXPECT_TRUE(env.boxes->boxes.empty()) << env.boxes->prompts().join("|").toStdString();
    EXPECT_EQ(env.exit->ends, 0);
}

}  // namespace

namespace {

// Conf/COM<N> names a port only as a link or a device node: a plain file of that name (written by
// anything) must not stand in for the port and block every start.
TEST(ComDevicePath, OnlyALinkOrADeviceNamesAPort) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString conf = dir.path();
    QFile plain(conf + "/COM1");
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("not a port");
    plain.close();
    // The plain file is ignored and COM1 falls back to /dev/ttyUSB0, that is N - 1. A link
    // resolves to its target, and COM3, which has no entry, becomes /dev/ttyUSB2.
    EXPECT_EQ(plat::comDevicePath(conf, 1), "/dev/ttyUSB0");
    ASSERT_TRUE(QFile::link("/dev/null", conf + "/COM2"));
    EXPECT_EQ(plat::comDevicePath(conf, 2), "/dev/null");
    EXPECT_EQ(plat::comDevicePath(conf, 3), "/dev/ttyUSB2");
}

}  // namespace
