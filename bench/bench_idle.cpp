// The idle program: Korvalin itself, started against korvalin-tester on a pseudo-terminal, its main window
// open and nothing running; its processor time over a stretch of wall time, read from /proc.
#include "bench_idle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <unistd.h>

namespace {

double wall() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Processor seconds a process has used (its own threads), or -1.
double cpuSeconds(qint64 pid) {
    QFile sched(QStringLiteral("/proc/%1/schedstat").arg(pid));
    if (sched.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> f = sched.readAll().split(' ');
        if (!f.isEmpty()) return f[0].toDouble() / 1e9;  // nanoseconds on the processor
    }
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    const QByteArray all = stat.readAll();
    const QList<QByteArray> f = all.mid(all.lastIndexOf(')') + 2).split(' ');
    if (f.size() < 13) return -1;
    return (f[11].toDouble() + f[12].toDouble()) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Copies a folder without links (a running tester's COM<N> links stay behind).
void copyTree(const QString& from, const QString& to) {
    QDir src(from);
    QDir().mkpath(to);
    for (const QFileInfo& fi : src.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (fi.isSymLink()) continue;
        if (fi.isDir()) copyTree(fi.filePath(), to + "/" + fi.fileName());
        else QFile::copy(fi.filePath(), to + "/" + fi.fileName());
    }
}

void stop(QProcess& p) {
    if (p.state() == QProcess::NotRunning) return;
    p.terminate();
    if (!p.waitForFinished(3000)) p.kill();
    p.waitForFinished(1000);
}

}  // namespace

double idleProgramShare(double seconds, QString& error) {
    const QString bin = QCoreApplication::applicationDirPath();
    QTemporaryDir dir;
    if (!dir.isValid()) return error = "no temporary folder", -1;
    // The program reads Conf/ and help/ beside its executable: a copy of its own, so no run of
    // scripts/run is disturbed.
    if (!QFile::copy(bin + "/Korvalin", dir.path() + "/Korvalin")) return error = "cannot copy Korvalin", -1;
    copyTree(bin + "/Conf", dir.path() + "/Conf");
    copyTree(bin + "/help", dir.path() + "/help");
    QFile::remove(dir.path() + "/Conf/Korvalin.cfg");
    {
        QFile cfg(dir.path() + "/Conf/Korvalin.cfg");
        if (!cfg.open(QIODevice::WriteOnly)) return error = "cannot write the configuration", -1;
        cfg.write("1\r\n#FALSE#\r\n");
    }

    QProcess tester;
    tester.start(bin + "/korvalin-tester", {"--conf", dir.path() + "/Conf", "--com", "1"});
    if (!tester.waitForStarted(5000)) return error = "cannot start korvalin-tester", -1;
    while (!tester.canReadLine())
        if (!tester.waitForReadyRead(5000)) return stop(tester), error = "korvalin-tester printed no pty path", -1;

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (env.value("QT_QPA_PLATFORM").isEmpty()) env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(dir.path() + "/Korvalin", {});
    if (!program.waitForStarted(5000)) return stop(tester), error = "cannot start Korvalin", -1;
    // Start-up: configuration, port, decoder list, two switch commands; then the main window waits.
    QThread::msleep(3000);
    if (program.state() != QProcess::Running) return stop(tester), error = "Korvalin ended during start-up", -1;

    const qint64 pid = program.processId();
    const double c0 = cpuSeconds(pid);
    const double w0 = wall();
    QThread::msleep(static_cast<unsigned long>(seconds * 1000));
    const double c1 = cpuSeconds(pid);
    const double w1 = wall();
    const bool running = program.state() == QProcess::Running;
    stop(program);
    stop(tester);
    if (!running) return error = "Korvalin ended while idle", -1;
    if (c0 < 0 || c1 < 0) return error = "cannot read the program's processor time", -1;
    return (c1 - c0) / (w1 - w0);
}
