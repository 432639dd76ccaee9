#pragma once
// The fixture of the SUSI tests: the main window shown against the simulated tester, its boxes, and the
// SUSI traffic the tester received on its data channel.
#include "update/test_update_support.h"

#include "app/MainWin.h"

#include <QApplication>

#include <vector>

namespace updtest {

class SusiTest : public UpdateTest {
public:
    void SetUp() override {
        UpdateTest::SetUp();
        main().Show();
        tester().clearLog();
    }
    void TearDown() override {
        env.pump->removePollers(this);
        if (QWidget* w = QApplication::focusWidget()) w->clearFocus();
    }
    MainWin& main() { return prg().MainWin(); }
    QStringList prompts() const { return env.boxes->prompts(); }
    // SUSI instructions (3 bytes) and packets (2 bytes, 1 byte) in the order the tester received them.
    std::vector<std::vector<int>> susiTraffic() const {
        std::vector<std::vector<int>> v;
        for (const auto& p : env.tester.dataPhases())
            if (p.command == 8) v.emplace_back(p.bytes.begin(), p.bytes.end());
        return v;
    }
};

}  // namespace updtest
