// The tester behind the open port goes away (its pseudo-terminal hangs up, as an unplugged adapter does):
// the real serial layer closes the port and says so, stops reading the dead descriptor, and reaches the
// next tester once the port is opened again.
#include "app/MainWin.h"
#include "app/Start.h"
#include "link/ComPortWin.h"
#include "link/LocoNet.h"
#include "link/BootKom.h"
#include "support/RealTester.h"
#include "support/ServedModel.h"

#include <QElapsedTimer>
#include <QTimer>
#include <ostream>
#include <gtest/gtest.h>

namespace {

struct Reopen {
    const char* name;
    void (*open)(Program& prg);
    const char* shown;  // the output box afterwards (null: not this way's business)
};

void PrintTo(const Reopen& r, std::ostream* os) { *os << r.name; }

const Reopen reopenings[] = {
    {"OpenCom",
     [](Program& prg) {
         prg.MainWin().ComPortNrTxt->setText("1");
         prg.MainWin().OpenComBut_Click();
     },
     "** ComPort o.k. **"},
    {"ComPortWindow",
     [](Program& prg) {
         prg.ComPortWin().ComPortNrTxt.setText("1");
         prg.ComPortWin().OKButton_Click();
     },
     "** ComPort o.k. **"},
    // The next command that needs the port opens it again.
    {"NextCommand", [](Program& prg) { prg.Start().set_power("on"); }, "** ComPort o.k. **"},
};

class PtyPortFailure : public ::testing::TestWithParam<Reopen> {
protected:
    testsupport::TesterSession session;
    plat::QtSerialPort& port() { return static_cast<plat::QtSerialPort&>(session.prg->serial()); }
    void pumpWhilePortOpen() {
        QElapsedTimer clock;
        clock.start();
        while (port().portOpen() && clock.elapsed() < 5000) session.prg->pump().pumpOnce();
    }
    // Writes the CV and reads it back through the port.
    void cvRoundTrip(int cv, int value) {
        auto& ln = session.prg->LocoNet();
        int v = value, status = -1;
        ASSERT_TRUE(ln.write_cv_tx(cv, v, 0, status));
        EXPECT_EQ(status, 0);
        int back = -1;
        status = -1;
        ASSERT_TRUE(ln.read_cv_tx(cv, back, status));
        EXPECT_EQ(status, 0);
        EXPECT_EQ(back, value);
    }
};

TEST_P(PtyPortFailure, TheDeadPortClosesIsShownAndIsReadNoMore) {
    ASSERT_NO_FATAL_FAILURE(session.start());
    Program& prg = *session.prg;
    MainWin& mw = prg.MainWin();
    ASSERT_NO_FATAL_FAILURE(cvRoundTrip(3, 77));

    testsupport::stopTester(session.tester);
    pumpWhilePortOpen();
    ASSERT_FALSE(port().portOpen()) << "the port still reads open after its tester ended";
    EXPECT_EQ(mw.AusgTxt->Text(), "** ComPort Fehler **");

    // An idle program once spun on the dead descriptor: every pass read it again and failed.
    const long reports = port().readReports();
    for (int pass = 0; pass < 50; ++pass) prg.pump().pumpOnce();
    EXPECT_EQ(port().readReports(), reports);
    EXPECT_FALSE(port().portOpen());

    ASSERT_NO_FATAL_FAILURE(testsupport::startTester(session.tester, session.dir.path() + "/Conf", "default"));
    GetParam().open(prg);
    ASSERT_TRUE(port().portOpen());
    EXPECT_EQ(port().commPort(), 1);
    if (GetParam().shown) {
        EXPECT_EQ(mw.AusgTxt->Text(), GetParam().shown);
    }
    ASSERT_NO_FATAL_FAILURE(cvRoundTrip(200, 133));
    EXPECT_TRUE(testsupport::boxPrompts(prg).isEmpty()) << qPrintable(testsupport::boxPrompts(prg).join(" | "));
}

INSTANTIATE_TEST_SUITE_P(Reopened, PtyPortFailure, ::testing::ValuesIn(reopenings),
                         [](const auto& info) { return std::string(info.param.name); });

// The tester hangs up while an exchange waits (for its echo, or for its answer after the echo came): the
// exchange ends as soon as the port fails, not after its time-outs (3 s each), and a command says so with
// one box. The bound is far from the time-outs, not a tight timing.
TEST(PtyPortFailureDuringAnExchange, TheExchangeEndsWhenThePortFails) {
    const QString lnError = "LocoNet Cmd wurde nicht übertragen!";
    struct Case {
        const char* what;
        bool inAnswerWait;
    };
    for (const Case c : {Case{"echo wait", false}, Case{"answer wait", true}}) {
        SCOPED_TRACE(c.what);
        testsupport::ServedModel served;
        if (c.inAnswerWait) {
            served.model.addKnob({.kind = sim::KnobKind::NoAnswer, .sel = {.family = sim::Family::Command, .command = 9}});
        } else {
            served.hangUpOn({.family = sim::Family::Switch});
        }
        ASSERT_NO_FATAL_FAILURE(served.start());
        std::unique_ptr<Program> prg;
        ASSERT_NO_FATAL_FAILURE(testsupport::makeRealProgram(prg, served.dir.path()));
        MainWin& mw = prg->MainWin();  // shows the port's failure
        QElapsedTimer clock;
        clock.start();
        if (c.inAnswerWait) {
            // The echo is back by then; the answer never comes.
            QTimer::singleShot(300, [&served] { served.hangUp(); });
            int reply = 0;
            EXPECT_TRUE(prg->LocoNet().TX_Cmd(9, 9, reply)) << "the echo came";
            EXPECT_EQ(reply, -1);
        } else {
            prg->Start().set_power("on");
            EXPECT_EQ(testsupport::boxPrompts(*prg), QStringList{lnError});
            EXPECT_EQ(prg->BootKom().LN_Fehlerzaehler, 1);
        }
        EXPECT_LT(clock.elapsed(), 1500) << "the exchange waited for a tester whose port had failed";
        EXPECT_FALSE(prg->serial().portOpen());
        EXPECT_TRUE(prg->serial().closedByFailure());
        EXPECT_EQ(mw.AusgTxt->Text(), "** ComPort Fehler **");
        served.checkLinkAtEnd(prg.get());
    }
}

}  // namespace
