// End to end over a pseudo-terminal: the real serial port and pump against the korvalin-tester program.
#include "app/Program.h"
#include "link/BootKom.h"
#include "link/LocoNet.h"
#include "platform/Doubles.h"
#include "platform/Pumps.h"
#include "platform/RealServices.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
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
        const QString exe = QString(KORVALIN_BINARY_DIR) + "/korvalin-tester";
        ASSERT_TRUE(QFileInfo(exe).isExecutable()) << "build korvalin-tester first: " << qPrintable(exe);
        tester.start(exe, {"--conf", dir.path() + "/Conf", "--com", "1", "--profile", GetParam().profile});
        ASSERT_TRUE(tester.waitForStarted(5000));
        while (!tester.canReadLine()) ASSERT_TRUE(tester.waitForReadyRead(5000)) << "no pty path printed";
        ASSERT_TRUE(tester.readLine().trimmed().startsWith("/dev/"));

        PlatformServices s;
        s.pump = std::make_unique<plat::RealPump>();
        s.serial = std::make_unique<plat::QtSerialPort>(dir.path() + "/Conf");
        s.boxes = std::make_unique<plat::ScriptedMessageBoxes>();
        s.dialogs = std::make_unique<plat::ScriptedFileDialogs>();
        s.exit = std::make_unique<plat::TestExit>();
        s.programDir = dir.path();
        prg = std::make_unique<Program>(std::move(s));
        if (!prg->serial().onComm) prg->serial().onComm = [this] { prg->LocoNet().MSComm_OnComm(); };
        prg->serial().setCommPort(1);
        ASSERT_TRUE(prg->serial().setPortOpen(true));
    }
    void TearDown() override {
        prg.reset();
        if (tester.state() != QProcess::NotRunning) {
            tester.terminate();
            if (!tester.waitForFinished(3000)) tester.kill();
        }
    }
    QStringList prompts() { return static_cast<plat::ScriptedMessageBoxes&>(prg->boxes()).prompts(); }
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

INSTANTIATE_TEST_SUITE_P(Bootloaders, PtyBlockTransfer,
                         ::testing::Values(Case{"boot4", 4}, Case{"default", 5}),
                         [](const auto& info) { return std::string(info.param.profile); });

}  // namespace
