#pragma once
// End-to-end pieces: the korvalin-tester program on a pseudo-terminal, and a Program on the real serial
// port and pump (message boxes and dialogs stay scripted).
#include "LinkCheck.h"
#include "app/Program.h"
#include "link/LocoNet.h"
#include "platform/Doubles.h"
#include "platform/Pumps.h"
#include "platform/RealServices.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

namespace testsupport {

// Starts korvalin-tester serving COM1 below confDir; fails the test when it does not print its pty path.
inline void startTester(QProcess& tester, const QString& confDir, const QString& profile) {
    const QString exe = QString(KORVALIN_BINARY_DIR) + "/korvalin-tester";
    ASSERT_TRUE(QFileInfo(exe).isExecutable()) << "build korvalin-tester first: " << qPrintable(exe);
    tester.start(exe, {"--conf", confDir, "--com", "1", "--profile", profile});
    ASSERT_TRUE(tester.waitForStarted(5000));
    while (!tester.canReadLine()) ASSERT_TRUE(tester.waitForReadyRead(5000)) << "no pty path printed";
    ASSERT_TRUE(tester.readLine().trimmed().startsWith("/dev/"));
}

inline void stopTester(QProcess& tester) {
    if (tester.state() == QProcess::NotRunning) return;
    tester.terminate();
    if (!tester.waitForFinished(3000)) tester.kill();
}

// A Program in programDir on the real pump and the real serial port, COM1 opened.
inline void makeRealProgram(std::unique_ptr<Program>& prg, const QString& programDir) {
    PlatformServices s;
    s.pump = std::make_unique<plat::RealPump>();
    s.serial = std::make_unique<plat::QtSerialPort>(programDir + "/Conf");
    s.boxes = std::make_unique<plat::ScriptedMessageBoxes>();
    s.dialogs = std::make_unique<plat::ScriptedFileDialogs>();
    s.exit = std::make_unique<plat::TestExit>();
    s.programDir = programDir;
    prg = std::make_unique<Program>(std::move(s));
    prg->serial().setCommPort(1);
    ASSERT_TRUE(prg->serial().setPortOpen(true));
}

// The tester's count of messages it received with a wrong checksum, asked on its standard input (the answer
// comes on its standard error); -1 when it is not running or gives no answer.
inline int wrongChecksums(QProcess& tester) {
    if (tester.state() != QProcess::Running) return -1;
    tester.setReadChannel(QProcess::StandardError);
    tester.write("count wrong-checksums\n");
    const QByteArray prefix = "wrong-checksums ";
    int count = -1;
    QElapsedTimer clock;
    clock.start();
    while (count < 0 && clock.elapsed() < 5000) {
        if (!tester.canReadLine() && !tester.waitForReadyRead(int(std::max<qint64>(1, 5000 - clock.elapsed())))) break;
        while (count < 0 && tester.canReadLine()) {
            const QByteArray line = tester.readLine().trimmed();
            bool ok = false;
            if (line.startsWith(prefix)) count = line.mid(prefix.size()).toInt(&ok);
            if (!ok) count = -1;
        }
    }
    tester.setReadChannel(QProcess::StandardOutput);
    return count;
}

// A temporary program folder, korvalin-tester serving its COM1 and a real Program on it; the program goes
// before the tester. Start it with ASSERT_NO_FATAL_FAILURE(session.start(...)). At its end it checks the
// link as the in-process fixtures do (testsupport::Env).
struct TesterSession {
    QTemporaryDir dir;
    QProcess tester;
    std::unique_ptr<Program> prg;
    // A test that means to provoke a refused nested exchange says so; it must then see one.
    bool refusalsWanted = false;
    void start(const QString& profile = QStringLiteral("default")) {
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(dir.path() + "/Conf");
        ASSERT_NO_FATAL_FAILURE(startTester(tester, dir.path() + "/Conf", profile));
        ASSERT_NO_FATAL_FAILURE(makeRealProgram(prg, dir.path()));
    }
    // The link's checks (LinkCheck.h), the checksums as the running tester counted them; a tester that a
    // test has stopped has no count to tell, and a session that did not start has nothing to check.
    void checkLink() {
        const bool running = tester.state() == QProcess::Running;
        if (!running && !prg) return;
        checkLinkAtEnd(running ? wrongChecksums(tester) : 0, prg.get(), refusalsWanted);
    }
    ~TesterSession() {
        checkLink();
        prg.reset();
        stopTester(tester);
    }
};

inline QStringList boxPrompts(Program& prg) {
    return static_cast<plat::ScriptedMessageBoxes&>(prg.boxes()).prompts();
}

}  // namespace testsupport
