#pragma once
// The main window on the simulated tester, with real key and mouse events.
#include "app/MainWin.h"
#include "link/LocoNet.h"
#include "support/Input.h"
#include "support/ProgramFixture.h"

#include <QApplication>

#include <vector>

namespace throttletest {

using testsupport::mouseClick;
using testsupport::press;
using testsupport::sendKey;
using testsupport::sendMouse;
using testsupport::typeText;

class MainWinTest : public testsupport::ProgramTest {
protected:
    void SetUp() override {
        env.openPort();
        mw().Show();
        QApplication::processEvents();
        env.tester.clearLog();
    }
    MainWin& mw() { return prg().MainWin(); }
    sim::Tester& tester() { return env.tester; }

    // The received messages of one family, in order.
    std::vector<sim::LogEntry> got(sim::Family f) const { return env.tester.received(f); }
    std::vector<long> speeds() const {
        std::vector<long> v;
        for (const auto& e : env.tester.received(sim::Family::LocoSpeed)) v.push_back(e.b);
        return v;
    }
    QStringList boxTexts() const { return env.boxes->prompts(); }
};

}  // namespace throttletest
