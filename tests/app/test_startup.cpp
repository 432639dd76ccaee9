// Start-up: the configuration file, the retry road with its failure path and the COM port dialog, the
// global tables, the track-power switch and the status displays of the receive path.
#include "app/MainWin.h"
#include "app/Start.h"
#include "link/BootKom.h"
#include "link/ComPortWin.h"
#include "link/LocoNet.h"
#include "link/ProjectKeys.h"
#include "support/HttpServer.h"
#include "support/ProgramFixture.h"
#include "update/Decoder.h"

#include <functional>

namespace {

const QString kPortError = "ComPort konnte nicht geöffnet werden!";
const QString kLnError = "LocoNet Cmd wurde nicht übertragen!";
constexpr int kModeZero = 0x43, kTrackOn = 0x41, kTrackOff = 0x40;

// Thrown by the watchdog; no std::exception, so the start-up road does not take it for its own failure.
struct StartUpHangs {};

// Runs Main on its own program, typing port 1 into the COM port dialog each time it shows; gives the
// number of showings.
int mainAnsweringPort1(testsupport::Env& e) {
    auto& p = *e.prg;
    int shown = 0;
    e.pump->addPoller(&e, [&](double) {
        if (!p.ComPortWin().Visible()) return;
        if (++shown > 3) throw StartUpHangs{};
        p.ComPortWin().ComPortNrTxt.setText("1");
        p.ComPortWin().OKButton_Click();
    });
    try {
        p.Start().Main();
    } catch (const StartUpHangs&) {
        ADD_FAILURE() << "the dialog keeps coming back";
    }
    e.pump->removePollers(&e);
    return shown;
}

class StartUp : public testsupport::ProgramTest {
protected:
    void cfg(const QByteArray& bytes) { env.writeFile("Conf/Korvalin.cfg", bytes); }
    Start& start() { return prg().Start(); }
    MainWin& mw() { return prg().MainWin(); }
    ComPortWin& dialog() { return prg().ComPortWin(); }

    // Runs Main; `inDialog` runs once each time the COM port dialog is up and waiting. False when the
    // program ended.
    bool runMain(std::function<void()> inDialog = {}) {
        const double deadline = env.pump->now() + 120;
        int handled = 0;  // failure boxes whose dialog has been acted on
        int actions = 0;
        env.pump->addPoller(this, [&, inDialog](double now) {
            if (now > deadline) throw StartUpHangs{};
            // One action per showing of the dialog (each showing follows one failure box).
            const int shown = int(env.boxes->prompts().count(kPortError));
            if (inDialog && dialog().Visible() && !start().ComPort_gesetzt && handled < shown) {
                handled = shown;
                if (++actions > 5) throw StartUpHangs{};  // the dialog keeps refusing
                inDialog();
            }
        });
        bool ended = false;
        try {
            start().Main();
        } catch (const plat::ProgramEnded&) {
            ended = true;
        }
        env.pump->removePollers(this);
        return !ended;
    }
    // Types a port number into the dialog and presses OK.
    std::function<void()> answer(const QString& text) {
        return [this, text] {
            dialog().ComPortNrTxt.setText(text);
            dialog().OKButton_Click();
        };
    }
    std::vector<int> switches() const {
        std::vector<int> out;
        for (const auto& e : env.tester.received(sim::Family::Switch)) out.push_back(int(e.a));
        return out;
    }
    int received() const {
        int n = 0;
        for (const auto& e : env.tester.log()) n += e.kind == sim::LogKind::Received;
        return n;
    }
    void expectStarted() {
        EXPECT_TRUE(mw().Visible());
        EXPECT_TRUE(mw().Enabled());
        EXPECT_EQ(mw().StopGoBut->Caption(), "GO");
        EXPECT_EQ(mw().StopGoCntrl->FillColor(), 255);
        EXPECT_FALSE(dialog().Visible());
        EXPECT_EQ(switches(), (std::vector<int>{kModeZero, kTrackOn}));
        EXPECT_GT(prg().Decoder().DecAnzahl, 0) << "the decoder list is loaded";
    }
};

// The configuration file's first value: leading-number parse, halves to the even neighbour; the second
// value: #TRUE#, #FALSE#, empty (false).
TEST_F(StartUp, ConfigurationFileSelectsPortAndInternetOption) {
    struct Case {
        QByteArray file;
        int port;
    } cases[] = {
        {"1\r\n#FALSE#\r\n", 1},
        {"2.5\r\n#FALSE#\r\n", 2},
        {"3.5\r\n#FALSE#\r\n", 4},
        {" 5abc\r\n#FALSE#\r\n", 5},
        {"2\r\n\r\n", 2},  // empty second line: internet off
        {"2\n#false#\n", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        testsupport::Env e;  // a fresh program per case
        e.port->setTesterPort(c.port);
        e.writeFile("Conf/Korvalin.cfg", c.file);
        auto& p = *e.prg;
        p.Start().Main();
        EXPECT_TRUE(e.boxes->boxes.empty()) << e.boxes->prompts().join("|").toStdString();
        EXPECT_EQ(p.serial().commPort(), c.port);
        EXPECT_TRUE(p.serial().portOpen());
        ASSERT_TRUE(p.Start().Internet_Einstellung.has_value());
        EXPECT_FALSE(*p.Start().Internet_Einstellung);
        EXPECT_EQ(p.Start().IntMenuCaption, "Internet - aktivieren");
        if (p.MainWin().IntMenu) {
            EXPECT_EQ(p.MainWin().IntMenu->Caption(), "Internet - aktivieren");
        }
        EXPECT_TRUE(p.MainWin().Enabled());
        EXPECT_EQ(p.MainWin().StopGoBut->Caption(), "GO");
    }
}

TEST_F(StartUp, MainWindowIsDisabledWhileStartUpTalksToTheTester) {
    cfg("1\r\n#FALSE#\r\n");
    bool disabledDuringSend = false;
    env.tester.addHook(sim::Selector{.family = sim::Family::Switch},
                       [&](const sim::LogEntry&) { disabledDuringSend = mw().Visible() && !mw().Enabled(); });
    ASSERT_TRUE(runMain());
    EXPECT_TRUE(disabledDuringSend);
    expectStarted();
    EXPECT_EQ(start().HelpPfad, prg().path("help") + "/");
    EXPECT_EQ(start().ExeName, "Korvalin");
}

TEST_F(StartUp, InternetOnTakesTheDownloadPath) {
    testsupport::HttpServer server{*env.pump};
    ASSERT_TRUE(server.listening());
    qputenv("KORVALIN_SERVER", server.base().toLatin1());
    int started = 0;
    auto& http = prg().http();
    http.StateChanged = [&started](int state) { started += state == plat::icResolvingHost; };
    server.pace([&http] { return http.StillExecuting(); }, [&started] { return started; });
    const QByteArray list = env.readFile("Conf/Decoder.Ver");
    server.serve(Decoder::DownloadPath + "Decoder.Ver", list);

    env.port->setTesterPort(3);
    cfg("3\r\n#TRUE#\r\n");
    const bool ok = runMain();
    qunsetenv("KORVALIN_SERVER");
    http.StateChanged = nullptr;
    ASSERT_TRUE(ok);

    ASSERT_FALSE(server.requests.isEmpty());
    EXPECT_EQ(server.requests.first(), Decoder::DownloadPath + "Decoder.Ver");
    EXPECT_EQ(prg().serial().commPort(), 3);
    EXPECT_EQ(start().Internet_Einstellung, std::optional<bool>(true));
    EXPECT_EQ(start().IntMenuCaption, "Internet - ist eingeschaltet");
    if (mw().IntMenu) {
        EXPECT_EQ(mw().IntMenu->Caption(), "Internet - ist eingeschaltet");
    }
    expectStarted();
}

TEST_F(StartUp, OneLineOnlyTakesTheFailurePathAndTheDialogRewritesTheFile) {
    cfg("1\r\n");
    ASSERT_TRUE(runMain(answer("1")));
    ASSERT_EQ(env.boxes->boxes.size(), 1u);
    const auto& box = env.boxes->boxes.front();
    EXPECT_EQ(box.prompt, kPortError);
    EXPECT_EQ(box.title, "Fehler");
    EXPECT_EQ(box.style, plat::vbOKOnly | plat::vbCritical);
    // The option had no value in this run: the second line is empty, which reads as false.
    EXPECT_EQ(env.readFile("Conf/Korvalin.cfg"), QByteArray("1\r\n\r\n"));
    EXPECT_EQ(start().Internet_Einstellung, std::optional<bool>(false));
    expectStarted();
}

// Every way the first pass can fail: the failure box, the dialog, and a second pass that works.
TEST_F(StartUp, FailuresOfTheRoadShowTheBoxAndTheDialogThenRetry) {
    struct Case {
        const char* name;
        QByteArray file;
        int testerPort;
    } cases[] = {
        {"no number", "COM1\r\n#FALSE#\r\n", 1},
        {"port 0", "0\r\n#FALSE#\r\n", 1},
        {"beyond 16 bits", "99999\r\n#FALSE#\r\n", 1},
        {"port that does not open", "7\r\n#FALSE#\r\n", 1},
        {"second value no Boolean", "1\r\nvielleicht\r\n", 1},
        {"empty file", "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::Env e;
        e.writeFile("Conf/Korvalin.cfg", c.file);
        e.port->setTesterPort(c.testerPort);
        auto& p = *e.prg;
        EXPECT_EQ(mainAnsweringPort1(e), 1);
        EXPECT_EQ(e.boxes->prompts(), QStringList{kPortError});
        EXPECT_TRUE(p.MainWin().Enabled());
        EXPECT_EQ(p.serial().commPort(), 1);
        EXPECT_TRUE(p.serial().portOpen());
    }
}

// The service area shows the configured port and its state from the start, so "OpenCom" after a failure
// opens that port; after the dialog, the dialog's port.
TEST_F(StartUp, TheServiceAreaShowsTheConfiguredPortAndItsState) {
    cfg("3\r\n#FALSE#\r\n");
    env.port->setTesterPort(1);
    QString numberInDialog, stateInDialog;
    ASSERT_TRUE(runMain([&] {
        numberInDialog = mw().ComPortNrTxt->Text();
        stateInDialog = mw().AusgTxt->Text();
        answer("1")();
    }));
    EXPECT_EQ(numberInDialog, "3");
    EXPECT_EQ(stateInDialog, "** ComPort Fehler **");
    EXPECT_EQ(mw().ComPortNrTxt->Text(), "1");
    EXPECT_EQ(mw().AusgTxt->Text(), "** ComPort o.k. **");

    testsupport::Env e;
    e.port->setTesterPort(2);
    e.writeFile("Conf/Korvalin.cfg", "2.5\r\n#FALSE#\r\n");
    e.prg->Start().Main();
    EXPECT_EQ(e.prg->MainWin().ComPortNrTxt->Text(), "2");
    EXPECT_EQ(e.prg->MainWin().AusgTxt->Text(), "** ComPort o.k. **");
}

// A read-only installation: the dialog's port cannot be stored, yet start-up goes on with it (also when
// an older file names another port) instead of asking for a port again and again.
TEST_F(StartUp, APortTheFileCannotTakeHoldsForThisRun) {
    const auto notSavedIn = [](testsupport::Env& e) {
        return "Die Einstellungen konnten nicht gespeichert werden!\r" +
               QDir::toNativeSeparators(e.file("Conf/Korvalin.cfg")) + "\rDer ComPort gilt nur bis zum Programmende.";
    };
    struct Case {
        const char* what;
        QByteArray olderFile;  // there once the dialog has failed to store; null: none
    };
    const Case cases[] = {
        {"no file", QByteArray()},
        {"an older file with another port", "7\r\n#FALSE#\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::Env e;
        const QString cfgPath = e.file("Conf/Korvalin.cfg");
        const QString notSaved = notSavedIn(e);
        QFile::remove(cfgPath);
        ASSERT_TRUE(QDir().mkpath(cfgPath));
        e.boxes->onBox = [&](const plat::ScriptedMessageBoxes::Box& b) {
            if (b.prompt == notSaved && !c.olderFile.isNull() && QDir(cfgPath).removeRecursively())
                e.writeFile("Conf/Korvalin.cfg", c.olderFile);
            return 0;
        };
        auto& p = *e.prg;
        EXPECT_EQ(mainAnsweringPort1(e), 1);
        EXPECT_EQ(e.boxes->prompts(), (QStringList{kPortError, notSaved}));
        EXPECT_TRUE(p.MainWin().Enabled());
        EXPECT_EQ(p.serial().commPort(), 1);
        EXPECT_TRUE(p.serial().portOpen());
        EXPECT_EQ(p.MainWin().StopGoBut->Caption(), "GO");
        EXPECT_EQ(p.MainWin().IntMenu->Caption(), "Internet - aktivieren");
        EXPECT_GT(p.Decoder().DecAnzahl, 0) << "the decoder list is loaded";
        EXPECT_EQ(e.readFile("Conf/Korvalin.cfg"), c.olderFile.isNull() ? QByteArray() : c.olderFile);
    }
}

TEST_F(StartUp, NoFileAndTheDialogClosedEndsWithoutSendingAnything) {
    QFile::remove(env.file("Conf/Korvalin.cfg"));
    EXPECT_FALSE(runMain([this] { dialog().closeRequest(); }));
    EXPECT_EQ(env.exit->ends, 1);
    EXPECT_EQ(env.boxes->prompts(), QStringList{kPortError});
    EXPECT_EQ(received(), 0);
    EXPECT_FALSE(mw().Enabled());
}

TEST_F(StartUp, TheAccessCodePathRetriesWithTheUnchangedFile) {
    cfg("1\r\n");  // fails on every pass until the file is rewritten
    int passes = 0;
    ASSERT_TRUE(runMain([&] {
        if (++passes == 1) {
            dialog().ComPortNrTxt.setText("4093");  // LNCV window, file untouched, next pass fails again
            EXPECT_EQ(env.readFile("Conf/Korvalin.cfg"), QByteArray("1\r\n"));
        } else {
            answer("1")();
        }
    }));
    EXPECT_EQ(passes, 2);
    EXPECT_EQ(env.boxes->prompts(), (QStringList{kPortError, kPortError}));
    expectStarted();
}

TEST_F(StartUp, WithoutATesterTwoLinkBoxesAndTheWindowIsEnabled) {
    cfg("1\r\n#FALSE#\r\n");
    sim::Knob lose;
    lose.kind = sim::KnobKind::LoseMessage;
    lose.sel.every = true;
    env.tester.addKnob(lose);
    ASSERT_TRUE(runMain());
    EXPECT_EQ(env.boxes->prompts(), (QStringList{kLnError, kLnError}));
    for (const auto& b : env.boxes->boxes) EXPECT_EQ(b.title, "Fehler");
    EXPECT_TRUE(mw().Enabled());
    EXPECT_EQ(mw().StopGoBut->Caption(), "GO");
    EXPECT_EQ(prg().BootKom().LN_Fehlerzaehler, 2);
}

// The port goes away during start-up (after it was opened): the next write fails, and that is a
// failure of the road, not two link boxes or a crash.
TEST_F(StartUp, APortLostDuringStartUpTakesTheFailurePath) {
    cfg("1\r\n#TRUE#\r\n");
    qputenv("KORVALIN_SERVER", "http://127.0.0.1:9");  // the download fails and shows a box
    bool closed = false;
    env.boxes->onBox = [&](const plat::ScriptedMessageBoxes::Box&) {
        if (!closed && prg().serial().portOpen()) {
            closed = true;
            prg().serial().setPortOpen(false);
        }
        return 0;
    };
    const bool ok = runMain(answer("1"));
    qunsetenv("KORVALIN_SERVER");
    ASSERT_TRUE(ok);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(env.boxes->saw(kPortError));
    EXPECT_FALSE(env.boxes->saw(kLnError));
    EXPECT_TRUE(mw().Enabled());
    EXPECT_EQ(switches(), (std::vector<int>{kModeZero, kTrackOn}));
}

// The port goes away while the first switch command waits: the second command's write is a failure of
// the road as well.
TEST_F(StartUp, APortLostBetweenTheTwoSwitchesTakesTheFailurePath) {
    cfg("1\r\n#FALSE#\r\n");
    bool closed = false;
    env.tester.addHook(sim::Selector{.family = sim::Family::Switch}, [&](const sim::LogEntry&) {
        if (closed) return;
        closed = true;
        env.pump->addPoller(&closed, [&](double) {
            env.pump->removePollers(&closed);
            prg().serial().setPortOpen(false);
        });
    });
    ASSERT_TRUE(runMain(answer("1")));
    ASSERT_TRUE(closed);
    EXPECT_TRUE(env.boxes->saw(kPortError));
    EXPECT_LE(env.boxes->prompts().count(kLnError), 1) << "only the first command may report its loss";
    EXPECT_TRUE(prg().serial().portOpen());
    EXPECT_TRUE(mw().Enabled());
    const auto sent = switches();
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ((std::vector<int>(sent.end() - 2, sent.end())), (std::vector<int>{kModeZero, kTrackOn}));
}

// Start-up failed after it had opened the port (here: an error raised inside the tables' set-up); the
// dialog must still accept a port number.
TEST_F(StartUp, ADialogOverAnOpenPortStillOpensTheTypedPort) {
    cfg("1\r\n#FALSE#\r\n");
    env.port->setTesterPort(1);
    bool thrown = false;
    env.tester.addHook(sim::Selector{.family = sim::Family::Switch}, [&](const sim::LogEntry&) {
        if (thrown) return;
        thrown = true;
        env.pump->addPoller(&thrown, [&](double) {
            env.pump->removePollers(&thrown);
            throw Start::RoadFailed("raised inside the road");
        });
    });
    ASSERT_TRUE(runMain([this] {
        EXPECT_TRUE(prg().serial().portOpen()) << "the failed pass left the port open";
        env.port->setTesterPort(2);
        answer("2")();
    }));
    EXPECT_EQ(env.boxes->prompts(), QStringList{kPortError});
    EXPECT_EQ(prg().serial().commPort(), 2);
    EXPECT_EQ(env.readFile("Conf/Korvalin.cfg"), QByteArray("2\r\n#FALSE#\r\n"));
    EXPECT_TRUE(mw().Enabled());
}

TEST_F(StartUp, InitVariablenFillsTheTables) {
    auto& s = start();
    s.Init_Variablen();
    EXPECT_EQ(s.SpeedScale, 256);
    const std::pair<int, int> masks[] = {{0, 16}, {1, 1}, {2, 2}, {3, 4}, {4, 8}, {5, 1}, {12, 128},
                                         {13, 1}, {20, 128}, {21, 1}, {28, 128}, {29, 1}, {44, 128}};
    for (auto [f, m] : masks) EXPECT_EQ(s.FktBitMaske[f], m) << "F" << f;
    int flagged = 0;
    for (int v : s.CVTxtFlag) flagged += v == 1;
    EXPECT_EQ(flagged, 84);
    for (int cv : {1, 6, 11, 19, 47, 66, 95, 115, 128, 140, 157, 165, 178, 190, 202}) EXPECT_EQ(s.CVTxtFlag[cv], 1) << cv;
    for (int cv : {0, 7, 10, 12, 50, 96, 99, 129, 158, 179, 186, 203, 512}) EXPECT_EQ(s.CVTxtFlag[cv], 0) << cv;
    for (int i = 0; i <= 7; ++i) EXPECT_EQ(s.PWMKommentar[i], "-");
    for (int i = 0; i < 16; ++i) EXPECT_EQ(s.IduKey[i], keys::IduKey[i]);
    EXPECT_TRUE(s.VersionHinweisAus);
    EXPECT_TRUE(s.DccProgInit);
}

TEST_F(StartUp, SetPowerPaintsTheButtonAndSendsTheTwoSwitches) {
    env.openPort();
    struct Case {
        const char* mode;
        const char* caption;
        int color;
        std::vector<int> sent;
    } cases[] = {
        {"off", "STOP", 65280, {kModeZero, kTrackOff}},
        {"on", "GO", 255, {kModeZero, kTrackOn}},
        {"ON", "GO", 255, {}},  // any other text: nothing
        {"", "GO", 255, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        env.tester.clearLog();
        start().set_power(c.mode);
        EXPECT_EQ(mw().StopGoBut->Caption(), c.caption);
        EXPECT_EQ(mw().StopGoCntrl->FillColor(), c.color);
        EXPECT_EQ(switches(), c.sent);
    }
    EXPECT_TRUE(env.boxes->boxes.empty());
}

TEST_F(StartUp, SetPowerSendsTheSecondSwitchEvenWhenTheFirstFails) {
    env.openPort();
    sim::Knob lose;
    lose.kind = sim::KnobKind::LoseMessage;
    lose.sel.family = sim::Family::Switch;
    env.tester.addKnob(lose);
    start().set_power("off");
    EXPECT_EQ(env.boxes->prompts(), QStringList{kLnError});
    EXPECT_EQ(env.tester.track(), false);
    ASSERT_EQ(switches().size(), 2u);
    EXPECT_EQ(switches().back(), kTrackOff);
    EXPECT_EQ(mw().StopGoBut->Caption(), "STOP");
}

// After start-up a closed port is no failure path any more: the sends fail and are reported.
TEST_F(StartUp, SetPowerOnAClosedPortReportsBothSends) {
    start().set_power("on");
    EXPECT_EQ(env.boxes->prompts(), (QStringList{kLnError, kLnError}));
    EXPECT_EQ(mw().StopGoBut->Caption(), "GO");
}

TEST_F(StartUp, StatusMessagesPaintTheStopGoButtonAndTheSockets) {
    env.openPort();
    start().set_power("on");
    struct Case {
        int t, v;
        const char* caption;
    } cases[] = {
        {0, 0x10, "GO"},  // no meaning: nothing changes
        {0, 0x20, "KURZSCHLUSS"},
        {0, 0x08, "ÜBERHITZUNG"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        env.tester.sendStatus(std::uint8_t(c.t), std::uint8_t(c.v));
        env.pump->advance(0.05);
        EXPECT_EQ(mw().StopGoBut->Caption(), c.caption);
        // Read whole on the button, not cut at both ends.
        EXPECT_LE(mw().StopGoBut->innerWidget()->sizeHint().width(), mw().StopGoBut->width());
    }
    EXPECT_FALSE(mw().StopGoBut->geometry().intersects(mw().StopGoCntrl->geometry()));
    EXPECT_EQ(mw().StopGoCntrl->BackColor(), 255);

    env.tester.sendStatus(1, 0x41);  // Next18 and screw terminals in use
    env.pump->advance(0.05);
    for (int bit : {0, 6}) EXPECT_EQ(mw().DecPlug->at(bit).FillColor(), 255) << bit;
    for (int bit : {1, 2, 3, 5}) EXPECT_EQ(mw().DecPlug->at(bit).FillColor(), 0xFFFFFF) << bit;
    EXPECT_FALSE(mw().DecPlug->exists(4));
    env.tester.sendStatus(1, 0x2E);
    env.pump->advance(0.05);
    for (int bit : {1, 2, 3, 5}) EXPECT_EQ(mw().DecPlug->at(bit).FillColor(), 255) << bit;
    for (int bit : {0, 6}) EXPECT_EQ(mw().DecPlug->at(bit).FillColor(), 0xFFFFFF) << bit;
    EXPECT_EQ(mw().Label15->at(6).Caption(), "Klemmen");
    EXPECT_EQ(mw().DecStecker->Caption(), "Decoder Fassungen (außer NEM651 u. Gleis):");
}

}  // namespace
