// A port that failed under the program is opened again by the next command that needs it: once per
// command, on its number, the output box telling the port's state; a port closed on purpose stays closed,
// and the run-wide error count keeps its rule for commands that really fail.
#include "app/MainWin.h"
#include "app/Start.h"
#include "link/BootKom.h"
#include "link/LocoNet.h"
#include "link/TesterJob.h"
#include "support/ProgramFixture.h"

#include <functional>

namespace {

const QString kLnError = "LocoNet Cmd wurde nicht übertragen!";
constexpr int kModeZero = 0x43, kTrackOn = 0x41;

class PortReopen : public testsupport::ProgramTest {
protected:
    void SetUp() override {
        env.openPort();
        mw().Show();
        env.tester.clearLog();
    }
    MainWin& mw() { return prg().MainWin(); }
    BootKom& bk() { return prg().BootKom(); }
    // The tester goes away under the open port; `back`: it is there again before the next command.
    void fail(bool back) {
        env.port->setDevicePresent(false);
        env.port->failUnderProgram();
        ASSERT_FALSE(prg().serial().portOpen());
        ASSERT_EQ(mw().AusgTxt->Text(), "** ComPort Fehler **");
        env.port->setDevicePresent(back);
        opensBefore = env.port->openAttempts();
    }
    int opens() const { return env.port->openAttempts() - opensBefore; }
    std::vector<int> switches() const {
        std::vector<int> out;
        for (const auto& e : env.tester.received(sim::Family::Switch)) out.push_back(int(e.a));
        return out;
    }
    int opensBefore = 0;
};

// Two exchanges in one command: the first opens the port again, the second finds it open.
TEST_F(PortReopen, TheNextCommandOpensTheFailedPortAgainAndSaysSo) {
    ASSERT_NO_FATAL_FAILURE(fail(true));
    prg().Start().set_power("on");
    EXPECT_EQ(opens(), 1);
    EXPECT_TRUE(prg().serial().portOpen());
    EXPECT_EQ(prg().serial().commPort(), 1);
    EXPECT_EQ(mw().AusgTxt->Text(), "** ComPort o.k. **");
    EXPECT_EQ(switches(), (std::vector<int>{kModeZero, kTrackOn}));
    EXPECT_TRUE(env.boxes->boxes.empty()) << env.boxes->prompts().join("|").toStdString();
    EXPECT_EQ(bk().LN_Fehlerzaehler, 0);
}

// A tester still away: one try per command, and each of its exchanges fails at once, as on a closed port;
// the command's first failure is said and counted, its later ones are not. The next command tries again,
// so a tester that came back meanwhile is found.
TEST_F(PortReopen, APortThatStaysDeadIsTriedOncePerCommand) {
    ASSERT_NO_FATAL_FAILURE(fail(false));
    prg().Start().set_power("on");
    EXPECT_EQ(opens(), 1);
    EXPECT_FALSE(prg().serial().portOpen());
    EXPECT_EQ(mw().AusgTxt->Text(), "** ComPort Fehler **");
    EXPECT_EQ(env.boxes->prompts(), (QStringList{kLnError}));
    EXPECT_EQ(bk().LN_Fehlerzaehler, 1);
    EXPECT_TRUE(env.tester.log().empty());

    env.port->setDevicePresent(true);
    env.boxes->boxes.clear();
    prg().Start().set_power("on");
    EXPECT_EQ(opens(), 2);
    EXPECT_EQ(mw().AusgTxt->Text(), "** ComPort o.k. **");
    EXPECT_EQ(switches(), (std::vector<int>{kModeZero, kTrackOn}));
    EXPECT_TRUE(env.boxes->boxes.empty());
    EXPECT_EQ(bk().LN_Fehlerzaehler, 1);
}

// A dead port costs one failure per command, so the sixth command on it ends the program, not the third.
TEST_F(PortReopen, TheRunWideCountStillEndsTheProgramOnTheSixthFailure) {
    ASSERT_NO_FATAL_FAILURE(fail(false));
    for (int i = 0; i < 5; ++i) prg().Start().set_power("on");
    EXPECT_EQ(bk().LN_Fehlerzaehler, 5);
    EXPECT_EQ(env.exit->ends, 0);
    EXPECT_THROW(prg().Start().set_power("on"), plat::ProgramEnded);
    EXPECT_EQ(bk().LN_Fehlerzaehler, 6);
    EXPECT_EQ(env.boxes->boxes.back().title, "Programm-Abbruch");
    EXPECT_EQ(opens(), 6);
}

// Each command on a dead port costs one failure, however many exchanges it makes: its first failed
// exchange is said and counted, the rest fail at once without boxes (no "keine Antwort" after it either).
// Opening the CV editor with the tester away once ended the program on its own with six counted boxes.
TEST_F(PortReopen, EachCommandOnADeadPortCostsOneFailureAndTheSixthEndsTheProgram) {
    ASSERT_NO_FATAL_FAILURE(fail(false));
    struct Command {
        const char* what;
        std::function<void()> run;
    };
    const std::vector<Command> commands = {
        {"opening the CV editor", [this] { mw().MV2Menu->Click(); }},
        {"reading a CV", [this] {
             mw().CVAdrTxt->setText("3");
             mw().ReadCvBut->Click();
         }},
        {"writing a CV", [this] {
             mw().CVAdrTxt->setText("3");
             mw().CVValTxt->setText("7");
             mw().WriteCvBut->Click();
         }},
        {"the SUSI test", [this] { mw().SusiBut->Click(); }},
        {"Enter Bootloader", [this] { mw().WriteCvTx57But->Click(); }},
    };
    int counted = 0;
    for (const Command& c : commands) {
        SCOPED_TRACE(c.what);
        env.boxes->boxes.clear();
        const double t0 = env.pump->now();
        c.run();
        EXPECT_EQ(bk().LN_Fehlerzaehler, ++counted);
        EXPECT_EQ(env.boxes->prompts().count(kLnError), 1) << env.boxes->prompts().join("|").toStdString();
        EXPECT_FALSE(env.boxes->prompts().contains("keine Antwort"));
        EXPECT_LT(env.pump->now() - t0, 1.0) << "no exchange waited for the tester";
        EXPECT_EQ(env.exit->ends, 0);
    }
    EXPECT_THROW(prg().Start().set_power("on"), plat::ProgramEnded);
    EXPECT_EQ(bk().LN_Fehlerzaehler, 6);
    EXPECT_EQ(env.boxes->boxes.back().title, "Programm-Abbruch");
    EXPECT_TRUE(env.tester.log().empty());
}

// Failures on a live line keep their rule: every exchange that went out and failed is said and counted.
TEST_F(PortReopen, EachFailureOnALiveLineStillCounts) {
    env.tester.addKnob({.kind = sim::KnobKind::LoseMessage, .sel = {.family = sim::Family::Switch, .every = true}});
    prg().Start().set_power("on");
    EXPECT_EQ(env.boxes->prompts(), (QStringList{kLnError, kLnError}));
    EXPECT_EQ(bk().LN_Fehlerzaehler, 2);
    EXPECT_TRUE(prg().serial().portOpen());
}

// A port that fails during a command: the exchange under way is said and counted once, the command's
// later exchanges on the dead port are not.
TEST_F(PortReopen, APortThatFailsDuringACommandCostsOneFailure) {
    env.tester.addHook({.family = sim::Family::Switch, .nth = 1}, [this](const sim::LogEntry&) {
        env.tester.setLineLost(true);
        env.port->setDevicePresent(false);
        env.port->failUnderProgram();
    });
    const double t0 = env.pump->now();
    prg().Start().set_power("on");
    EXPECT_LT(env.pump->now() - t0, 1.0) << "the exchange under way waited out its time-out";
    EXPECT_EQ(env.boxes->prompts(), (QStringList{kLnError}));
    EXPECT_EQ(bk().LN_Fehlerzaehler, 1);
    EXPECT_EQ(mw().AusgTxt->Text(), "** ComPort Fehler **");
}

// Only a failure reopens: a port closed on purpose (the "ComPort" menu closes it while its dialog is up)
// or never opened stays closed, and the command fails as it always did.
TEST_F(PortReopen, APortClosedOnPurposeStaysClosed) {
    env.port->failUnderProgram();
    prg().serial().setPortOpen(false);
    const int before = env.port->openAttempts();
    mw().AusgTxt->setText("-");
    prg().Start().set_power("on");
    EXPECT_EQ(env.port->openAttempts(), before);
    EXPECT_FALSE(prg().serial().portOpen());
    EXPECT_EQ(env.boxes->prompts(), (QStringList{kLnError, kLnError}));
    EXPECT_EQ(mw().AusgTxt->Text(), "-");
}

// Outside a command (no tester job) every exchange is its own try: nothing holds a used-up try over.
TEST_F(PortReopen, ExchangesOutsideACommandEachTryOnce) {
    ASSERT_NO_FATAL_FAILURE(fail(false));
    auto& ln = prg().LocoNet();
    EXPECT_FALSE(ln.Gleis_Schalten(1));
    EXPECT_FALSE(ln.Gleis_Schalten(1));
    EXPECT_EQ(opens(), 2);
    env.port->setDevicePresent(true);
    EXPECT_TRUE(ln.Gleis_Schalten(1));
    EXPECT_EQ(opens(), 3);
    EXPECT_EQ(mw().AusgTxt->Text(), "** ComPort o.k. **");
}

}  // namespace
