// End to end: the real Korvalin executable, offscreen, against korvalin-tester on a pseudo-terminal.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Ends a child process: asks it to terminate, waits up to three seconds, then kills it and waits
// again. A process that has already stopped is left alone.
void stop(QProcess& p) {
    if (p.state() == QProcess::NotRunning) return;
    p.terminate();
    if (!p.waitForFinished(3000)) {
        p.kill();
        p.waitForFinished(3000);
    }
}

// Returns the rest of each tester log line, from "switch" on, for lines holding both " RX " and
// "switch". A log that cannot be opened gives an empty list, so the caller simply polls again.
QStringList switchLines(const QString& logFile) {
    QFile f(logFile);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList out;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.contains(" RX ") && line.contains("switch")) out << QString::fromLatin1(line.mid(line.indexOf("switch")));
    return out;
}

TEST(StartUpEndToEnd, TheProgramSwitchesModeThenTrackOnATesterBehindAPty) {
    const QString bin = QString(KORVALIN_BINARY_DIR);
    ASSERT_TRUE(QFileInfo(bin + "/Korvalin").isExecutable()) << "build Korvalin first";
    ASSERT_TRUE(QFileInfo(bin + "/korvalin-tester").isExecutable()) << "build korvalin-tester first";

    // A program folder of its own: the executable, its Conf and help.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString exe = dir.path() + "/Korvalin";
    ASSERT_TRUE(QFile::copy(bin + "/Korvalin", exe));
    // Gives the owner execute permission on the copy, so the copy can be started.
    QFile::setPermissions(exe, QFile::permissions(exe) | QFileDevice::ExeOwner);
    QDir().mkpath(dir.path() + "/Conf");
    QDir().mkpath(dir.path() + "/help");
    ASSERT_TRUE(QFile::copy(QString(KORVALIN_SOURCE_DIR) + "/Conf/Decoder.Ver", dir.path() + "/Conf/Decoder.Ver"));
    {
        QFile cfg(dir.path() + "/Conf/Korvalin.cfg");
        ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
        cfg.write("1\r\n#FALSE#\r\n");
    }
    const QString log = dir.path() + "/tester.log";

    QProcess tester;
    // The tester uses the same Conf folder as the program and writes what it receives to the log
    // that switchLines reads.
    tester.start(bin + "/korvalin-tester", {"--conf", dir.path() + "/Conf", "--com", "1", "--log", log});
    ASSERT_TRUE(tester.waitForStarted(5000));
    while (!tester.canReadLine()) ASSERT_TRUE(tester.waitForReadyRead(5000)) << "no pty path printed";
    ASSERT_TRUE(tester.readLine().trimmed().startsWith("/dev/"));

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the GUI run without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(exe, {});
    ASSERT_TRUE(program.waitForStarted(5000));

    QElapsedTimer clock;
    clock.start();
    QStringList lines;
    // Polls the log every 50 ms for up to 20 s. It stops early once two switch lines have arrived
    // or the program has exited.
    while (clock.elapsed() < 20000 && program.state() == QProcess::Running) {
        lines = switchLines(log);
        if (lines.size() >= 2) break;
        QThread::msleep(50);
    }
    // Sampled before stop(), because stopping the program would make its state NotRunning.
    const bool stillRunning = program.state() == QProcess::Running;
    stop(program);
    stop(tester);

    EXPECT_TRUE(stillRunning) << "the program ended during start-up";
    // The order matters: the mode switch must come before track power.
    EXPECT_EQ(lines, (QStringList{"switch mode 0", "switch track on"}));
}

}  // namespace
