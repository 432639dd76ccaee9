// End to end over a pseudo-terminal: the real serial port and pump against the korvalin-tester program.
#include "app/Program.h"
#include "link/BootKom.h"
#include "link/LocoNet.h"
#include "platform/Doubles.h"
#include "platform/Pumps.h"
#include "platform/RealServices.h"
#include "support/RealTester.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

struct Case {
    const char* profile;
    int version;
};

class PtyBlockTransfer : public ::testing::TestWithParam<Case> {
protected:
    QTemporaryDir dir;
    QProcess tester;
    std::unique_ptr<Program> prg;

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(dir.path() + "/Conf");
        ASSERT_NO_FATAL_FAILURE(testsupport::startTester(tester, dir.path() + "/Conf", GetParam().profile));
        ASSERT_NO_FATAL_FAILURE(testsupport::makeRealProgram(prg, dir.path()));
    }
    void TearDown() override {
        prg.reset();
        testsupport::stopTester(tester);
    }
    QStringList prompts() { return testsupport::boxPrompts(*prg); }
};

TEST_P(PtyBlockTransfer, WrittenBlockReadsBackPlain) {
    QElapsedTimer clock;
    clock.start();
    auto& ln = prg->LocoNet();
    auto& bk = prg->BootKom();
    int reply = 0;
    ASSERT_TRUE(ln.TX_Cmd(20, 85, reply));
    ASSERT_EQ(reply, 20);
    bk.BootVersion = bk.BootVersion_lesen();
    EXPECT_EQ(bk.bootVersion(), GetParam().version);

    std::array<int, 512> data{};
    for (int i = 0; i < 512; ++i) data[i] = (i * 29 + 3) & 0xFF;
    const auto plain = data;
    for (int blk : {57, 58}) {
        data = plain;
        ASSERT_TRUE(bk.Block_schreiben(blk, data)) << blk;
        BlockArray back{};
        ASSERT_TRUE(ln.TX_ReadBlock(0x0B, back, blk, reply)) << blk;
        EXPECT_EQ(reply, 11);
        for (int i = 0; i < 512; ++i) ASSERT_EQ(back[i + 1], plain[i]) << "block " << blk << " byte " << i;
    }
    EXPECT_TRUE(prompts().isEmpty()) << qPrintable(prompts().join(" | "));
    EXPECT_LT(clock.elapsed(), 3000);
}

// The data phase sleeps on the port between bytes, yet the windows' events still run at least every 10 ms:
// a 5 ms timer keeps ticking through a transfer of several blocks.
TEST_P(PtyBlockTransfer, WindowsStayAliveDuringADataPhase) {
    auto& ln = prg->LocoNet();
    int reply = 0;
    ASSERT_TRUE(ln.TX_Cmd(20, 85, reply));
    std::array<int, 512> data{};
    for (int i = 0; i < 512; ++i) data[i] = (i * 13 + 1) & 0xFF;
    int ticks = 0;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(5);
    QElapsedTimer clock;
    clock.start();
    for (int b = 0; b < 8; ++b) ASSERT_TRUE(ln.TX_SendDat(5, data, 512, reply)) << b;
    const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    timer.stop();
    // Pumped every 10 ms, a 5 ms timer fires about once a pump; allow a loaded machine some slack.
    EXPECT_GE(ticks, static_cast<int>(ms / 25.0)) << ms << " ms";
    EXPECT_GT(ticks, 0);
}

INSTANTIATE_TEST_SUITE_P(Bootloaders, PtyBlockTransfer,
                         ::testing::Values(Case{"boot4", 4}, Case{"default", 5}),
                         [](const auto& info) { return std::string(info.param.profile); });

}  // namespace

namespace {

// The program's own serial port against korvalin-tester: a CV written on the programming track reads back.
TEST(PtyProgrammingTrack, CvWrittenThroughTheSerialPortReadsBack) {
    testsupport::TesterSession session;
    ASSERT_NO_FATAL_FAILURE(session.start());
    auto& prg = session.prg;
    auto& ln = prg->LocoNet();
    struct Case {
        int cv, value;
    } cases[] = {{3, 77}, {200, 133}, {800, 170}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cv);
        int value = c.value, status = -1;
        ASSERT_TRUE(ln.write_cv_tx(c.cv, value, 0, status));
        EXPECT_EQ(status, 0);
        EXPECT_EQ(value, c.value);
        int back = -1;
        status = -1;
        ASSERT_TRUE(ln.read_cv_tx(c.cv, back, status));
        EXPECT_EQ(status, 0);
        EXPECT_EQ(back, c.value);
    }
}

}  // namespace

namespace {

// A whole session that sends one message with a wrong checksum and sees the tester count it.
void sessionWithOneWrongChecksum() {
    QByteArray echo;  // outlives the session, whose port fills it
    testsupport::TesterSession session;
    ASSERT_NO_FATAL_FAILURE(session.start());
    auto& port = session.prg->serial();
    std::uint8_t m[4] = {0xB0, 0x01, 0x10, 0};
    m[3] = std::uint8_t(0xFF ^ m[0] ^ m[1] ^ m[2] ^ 0x01);  // one bit off
    port.onComm = [&] { echo += port.input(); };
    for (std::uint8_t b : m) ASSERT_TRUE(port.output(b));
    // The echo of the last byte comes once the tester has taken the whole message.
    QElapsedTimer clock;
    clock.start();
    while (echo.size() < 4 && clock.elapsed() < 5000) session.prg->pump().pumpOnce();
    ASSERT_EQ(echo.size(), 4);
    EXPECT_EQ(testsupport::wrongChecksums(session.tester), 1);
}

// The session's end asks the tester what it saw: a message with a wrong checksum fails the test that sent it.
TEST(PtyLinkCheck, AWrongChecksumOnTheLineFailsTheSessionsEnd) {
    EXPECT_NONFATAL_FAILURE(sessionWithOneWrongChecksum(), "messages sent with a wrong checksum");
}

}  // namespace
