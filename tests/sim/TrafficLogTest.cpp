// korvalin-tester's traffic log: every entry goes to the file as it comes and the tester keeps none, so a
// tester serving a long session stays small; the file holds what a tester keeping its whole log holds.
#include "SimFixture.h"

#include "TrafficLog.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace simtest;

namespace {

class TrafficLog : public ::testing::Test {
protected:
    sim::Tester whole;   // keeps its log, as the in-process tests use it
    sim::Tester served;  // as korvalin-tester runs it
    std::FILE* file = std::tmpfile();
    double now = 100.0;
    std::size_t mostKept = 0;

    void SetUp() override {
        ASSERT_NE(file, nullptr);
        whole.setPacing(true);
        served.setPacing(true);
        sim::writeTrafficLog(served, file);
    }
    void TearDown() override {
        served.onLog = nullptr;
        served.onWritten = nullptr;
        if (file) std::fclose(file);
    }
    template <class F>
    void onBoth(F f) {
        f(whole);
        f(served);
    }
    void pass(double seconds) {
        now += seconds;
        onBoth([this](sim::Tester& t) { t.takeDue(now); });
        mostKept = std::max(mostKept, served.keptEntries());
    }
    void send(const Bytes& m, double thenWait) {
        onBoth([&](sim::Tester& t) {
            for (auto b : m) t.receive(b, now);
        });
        pass(thenWait);
    }
    std::vector<std::string> fileLines() {
        std::fflush(file);
        std::rewind(file);
        std::vector<std::string> out;
        std::string line;
        for (int c; (c = std::fgetc(file)) != EOF;) {
            if (c != '\n') {
                line += char(c);
                continue;
            }
            out.push_back(line);
            line.clear();
        }
        return out;
    }
};

TEST_F(TrafficLog, TheServedTesterKeepsNoHistoryAndTheFileMissesNoEntry) {
    // CV accesses, answers cut off by a lost line while still queued, and whole data phases.
    for (int i = 0; i < 1500; ++i) {
        send(progWrite(1 + i % 1024, i & 0xFF), 0.05);
        send(progRead(1 + i % 1024), i % 250 == 100 ? 0.0005 : 0.05);
        if (i % 250 == 100) {
            onBoth([](sim::Tester& t) { t.setLineLost(true); });
            onBoth([](sim::Tester& t) { t.setLineLost(false); });
            pass(0.05);
        }
    }
    onBoth([](sim::Tester& t) {
        t.setBootloaderActive(true);
        t.setMode(0);
    });
    for (int phase = 0; phase < 8; ++phase) {
        send(announce(5, 512), 0.01);
        for (int k = 0; k < 512; ++k) send({std::uint8_t((k * 7 + phase) & 0xFF)}, 1e-4);
        pass(0.05);
    }
    pass(2.0);

    EXPECT_TRUE(served.log().empty());
    EXPECT_EQ(served.keptEntries(), 0u);
    // While running, only answers whose first byte has not left yet are held.
    EXPECT_LE(mostKept, 4u);

    std::vector<std::string> expected;
    for (const auto& e : whole.log()) expected.push_back(sim::toText(e));
    auto lines = fileLines();
    ASSERT_EQ(lines.size(), expected.size());
    std::sort(lines.begin(), lines.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);
}

}  // namespace
