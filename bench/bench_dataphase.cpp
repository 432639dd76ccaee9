// Compares the program's data phase with a raw one-byte write/echo loop over pseudo-terminals, and measures
// the CPU an idle wait costs.
//
//   korvalin-bench [--raw-bytes N] [--blocks N] [--file-kb N] [--rounds N] [--sound-kb N]
//
// (a) raw: the program's serial port and pump against an echo thread on a pty;
// (b) the data phase: TX_SendDat of 512-byte blocks and TX57SendDat of a file against korvalin-tester;
//     then one whole sound upload of the sound window (256 KB by default), its rate taken from the load
//     time the window shows ("sound-upload/raw ratio: R");
// (c) the idle program: Korvalin itself with its main window open and nothing running, its processor share
//     over 10 s ("idle program: P % of a core over 10 s"). --idle-only measures only this;
// (d) the windows the user waits for: the mapping window's first opening and first tab switches, the CV
//     editor's click to its first tester message, the DCC window's 10,000-row CV table (median, min and
//     max of five fresh programs each). --windows-only measures only these.
// Each kind keeps its best of several interleaved rounds. The last line reads "data-phase/raw ratio: R"
// (the lower of the two transfer kinds).
#include "app/MainWin.h"
#include "app/Program.h"
#include "dccprog/SoundWin.h"
#include "BenchProgram.h"
#include "bench_cveditor.h"
#include "bench_idle.h"
#include "bench_windows.h"
#include "link/BootKom.h"
#include "link/LocoNet.h"
#include "platform/Doubles.h"
#include "platform/Pumps.h"
#include "platform/RealServices.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSerialPort>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

double wallNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double cpuNow() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "korvalin-bench: %s\n", what);
    std::exit(2);
}

// A pseudo-terminal whose master side echoes every byte from a thread.
class EchoPty {
public:
    EchoPty() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) fail("cannot open a pseudo-terminal");
        const char* name = ptsname(master_);
        if (!name) fail("no slave name");
        slavePath_ = QString::fromLocal8Bit(name);
        // Our own slave descriptor keeps the line raw and the master free of hang-ups across reopen.
        slave_ = ::open(name, O_RDWR | O_NOCTTY);
        if (slave_ < 0) fail("cannot open the slave");
        termios t{};
        tcgetattr(slave_, &t);
        cfmakeraw(&t);
        tcsetattr(slave_, TCSANOW, &t);
        thread_ = std::thread([this] { run(); });
    }
    ~EchoPty() {
        stop_ = true;
        thread_.join();
        ::close(slave_);
        ::close(master_);
    }
    QString slavePath() const { return slavePath_; }

private:
    void run() {
        unsigned char buf[256];
        while (!stop_) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0) continue;
            for (ssize_t off = 0; off < n;) {
                const ssize_t w = ::write(master_, buf + off, static_cast<size_t>(n - off));
                if (w < 0 && errno != EINTR) break;
                if (w > 0) off += w;
            }
        }
    }
    int master_ = -1;
    int slave_ = -1;
    QString slavePath_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// (a) The raw loop: one byte out, wait in the pump for its echo, next byte; the program's port and pump.
class RawLoop {
public:
    RawLoop() : port_(dir_.path()) {
        if (!QFile::link(pty_.slavePath(), dir_.path() + "/COM1")) fail("cannot link COM1");
        port_.setCommPort(1);
        if (!port_.setPortOpen(true)) fail("cannot open the raw port");
        port_.onComm = [this] { got_ += port_.input().size(); };
    }
    double rate(long bytes) {
        got_ = 0;
        const double t0 = wallNow();
        for (long i = 0; i < bytes; ++i) {
            port_.output(static_cast<std::uint8_t>(i * 37));
            const double start = pump_.now();
            while (got_ <= i) {
                if (pump_.now() - start > 1.0) fail("raw echo missing");
                pump_.pumpOnce();
            }
        }
        return static_cast<double>(bytes) / (wallNow() - t0);
    }

private:
    EchoPty pty_;
    QTemporaryDir dir_;
    plat::RealPump pump_;
    plat::QtSerialPort port_;
    long got_ = 0;
};

// The same loop on QSerialPort alone, blocking in waitForReadyRead: no event pump at all (for reference).
class RawBlockingLoop {
public:
    RawBlockingLoop() {
        port_.setPortName(pty_.slavePath());
        port_.setBaudRate(QSerialPort::Baud115200);
        if (!port_.open(QIODevice::ReadWrite)) fail("cannot open the raw port");
    }
    double rate(long bytes) {
        long got = 0;
        const double t0 = wallNow();
        for (long i = 0; i < bytes; ++i) {
            const char c = static_cast<char>(i * 37);
            port_.write(&c, 1);
            port_.flush();
            while (got <= i) {
                if (!port_.waitForReadyRead(1000)) fail("raw echo missing");
                got += port_.readAll().size();
            }
        }
        return static_cast<double>(bytes) / (wallNow() - t0);
    }

private:
    EchoPty pty_;
    QSerialPort port_;
};

struct TesterProcess {
    QProcess proc;
    ~TesterProcess() {
        if (proc.state() != QProcess::NotRunning) {
            proc.terminate();
            if (!proc.waitForFinished(3000)) proc.kill();
            proc.waitForFinished(1000);
        }
    }
};

std::unique_ptr<Program> realProgram(const QString& programDir) {
    return benchProgram(programDir, std::make_unique<plat::QtSerialPort>(programDir + "/Conf"));
}

}  // namespace

static int benchMain(int argc, char** argv) {

    long rawBytes = 5000;
    int blocks = 10;
    long fileKb = 64;
    long soundKb = 256;
    int rounds = 5;
    bool idleOnly = false, windowsOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (QString(argv[i]) == "--idle-only") idleOnly = true;
        if (QString(argv[i]) == "--windows-only") windowsOnly = true;
        if (QString(argv[i]) == "--cveditor-only") {
            printCvEditorTimes();
            return 0;
        }
    }
    const auto windows = [] {
        const WindowTimes t = measureWindows(5);
        printWindowTimes(t);
        if (!t.failures.isEmpty()) fail("a window did not do its work");
    };
    if (windowsOnly) {
        windows();
        return 0;
    }
    const auto idle = [] {
        QString error;
        const double share = idleProgramShare(10.0, error);
        if (share < 0) fail(qPrintable("idle program: " + error));
        std::printf("idle program (main window open, nothing running): %.3f %% of a core over 10 s\n", share * 100.0);
    };
    if (idleOnly) {
        idle();
        return 0;
    }
    for (int i = 1; i + 1 < argc; i += 2) {
        const QString opt = argv[i];
        const long v = std::atol(argv[i + 1]);
        if (v <= 0) fail("counts must be positive");
        if (opt == "--raw-bytes") rawBytes = v;
        else if (opt == "--blocks") blocks = static_cast<int>(v);
        else if (opt == "--file-kb") fileKb = v;
        else if (opt == "--rounds") rounds = static_cast<int>(v);
        else if (opt == "--sound-kb") soundKb = v;
        else fail("unknown option");
    }

    auto rawLoop = std::make_unique<RawLoop>();
    auto rawBlocking = std::make_unique<RawBlockingLoop>();

    // (b)
    QTemporaryDir dir;
    QDir().mkpath(dir.path() + "/Conf");
    TesterProcess tester;
    const QString testerExe = QCoreApplication::applicationDirPath() + "/korvalin-tester";
    tester.proc.setProcessChannelMode(QProcess::SeparateChannels);
    tester.proc.start(testerExe, {"--conf", dir.path() + "/Conf", "--com", "1"});
    if (!tester.proc.waitForStarted(5000)) fail("cannot start korvalin-tester");
    while (!tester.proc.canReadLine())
        if (!tester.proc.waitForReadyRead(5000)) fail("korvalin-tester printed no pty path");
    const QString ptyPath = QString::fromLocal8Bit(tester.proc.readLine()).trimmed();
    std::printf("korvalin-tester on %s\n", qPrintable(ptyPath));

    auto prg = realProgram(dir.path());
    prg->serial().setCommPort(1);
    if (!prg->serial().setPortOpen(true)) fail("cannot open COM1 of korvalin-tester");
    auto& ln = prg->LocoNet();
    int reply = 0;
    if (!ln.TX_Cmd(20, 85, reply)) fail("the tester does not answer (20, 85)");

    std::vector<int> block(512);
    for (int i = 0; i < 512; ++i) block[static_cast<size_t>(i)] = (i * 7 + 3) & 0xFF;
    const QString file = dir.path() + "/data.bin";
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly)) fail("cannot write the data file");
        QByteArray bytes(static_cast<int>(fileKb * 1024), '\0');
        for (int i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 13 + 1) & 0xFF);
        f.write(bytes);
    }

    // The machine is shared: the kinds take turns in every round, and each keeps its best round.
    std::vector<double> raws, blockings, blockRates, fileRates;
    for (int r = 0; r < rounds; ++r) {
        raws.push_back(rawLoop->rate(rawBytes));
        blockings.push_back(rawBlocking->rate(rawBytes));
        double t0 = wallNow();
        for (int b = 0; b < blocks; ++b)
            if (!ln.TX_SendDat(5, block, 512, reply)) fail("TX_SendDat failed");
        blockRates.push_back(512.0 * blocks / (wallNow() - t0));
        t0 = wallNow();
        const QString text = ln.TX57SendDat(8, file, fileKb * 1024, reply);
        if (text != LocoNet::TX57_OK) fail(qPrintable("TX57SendDat: " + text));
        fileRates.push_back(static_cast<double>(fileKb) * 1024.0 / (wallNow() - t0));
    }
    const auto best = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double raw = best(raws);
    const double blockRate = best(blockRates);
    const double fileRate = best(fileRates);
    std::printf("bytes/s, best and median of %d rounds:\n", rounds);
    std::printf("raw write/echo loop (program's port and pump): %9.0f %9.0f  (%ld bytes)\n", raw, median(raws),
                rawBytes);
    std::printf("raw loop, blocking reads, no pump (reference): %9.0f %9.0f\n", best(blockings), median(blockings));
    std::printf("TX_SendDat, 512-byte blocks with announcement: %9.0f %9.0f  (%d blocks)\n", blockRate,
                median(blockRates), blocks);
    std::printf("TX57SendDat, file:                             %9.0f %9.0f  (%ld KB)\n", fileRate,
                median(fileRates), fileKb);

    // The sound window's whole upload (probe, erase, length, data), once: its fixed waits make rounds costly.
    // The window's own load time covers the length commands and the data phase.
    const QString soundFile = dir.path() + "/bench.ds6";
    {
        QFile f(soundFile);
        if (!f.open(QIODevice::WriteOnly)) fail("cannot write the sound file");
        QByteArray bytes(static_cast<int>(soundKb * 1024), '\0');
        for (int i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 29 + 5) & 0xFF);
        f.write(bytes);
    }
    prg->MainWin();
    static_cast<plat::ScriptedFileDialogs&>(prg->dialogs()).names.push_back(soundFile);
    const double soundStart = wallNow();
    prg->SoundWin().SusiLoadSndBut_Click();
    const double soundWall = wallNow() - soundStart;
    const QString loadText = prg->SoundWin().SoundInfoLbl->Caption();
    if (!loadText.startsWith("Ladezeit: ")) fail(qPrintable("sound upload: " + loadText));
    const double loadSeconds = loadText.mid(10).chopped(1).replace(',', '.').toDouble();
    if (loadSeconds <= 0) fail(qPrintable("sound upload: unreadable load time " + loadText));
    const double soundRate = static_cast<double>(soundKb) * 1024.0 / loadSeconds;
    std::printf("sound upload of the sound window:               %9.0f            (%ld KB; load time %.2f s, whole "
                "upload %.2f s)\n",
                soundRate, soundKb, loadSeconds, soundWall);

    // Idle wait: the pump must sleep, not spin. The echo peers of the raw loops go first: their threads
    // belong to the measurement, not to the program.
    rawLoop.reset();
    rawBlocking.reset();
    prg->BootKom().Warte(0.5);  // let the last transfer's traffic settle
    std::vector<double> cpu;
    long passes = 0;
    double idleWall = 0;
    prg->pump().addPoller(&passes, [&passes](double) { ++passes; });
    for (int r = 0; r < 3; ++r) {
        const double c0 = cpuNow();
        const double w0 = wallNow();
        prg->BootKom().Warte(2);
        idleWall += wallNow() - w0;
        cpu.push_back((cpuNow() - c0) / (wallNow() - w0));
    }
    prg->pump().removePollers(&passes);
    std::printf("Warte(2) CPU time / wall time: %.2f %% (median of 3; lowest %.2f %%), %.0f pump passes/s\n",
                median(cpu) * 100.0, *std::min_element(cpu.begin(), cpu.end()) * 100.0,
                static_cast<double>(passes) / idleWall);

    prg->serial().setPortOpen(false);
    idle();
    printCvEditorTimes();
    windows();
    std::printf("block/raw ratio: %.3f\n", blockRate / raw);
    std::printf("file/raw ratio: %.3f\n", fileRate / raw);
    std::printf("sound-upload/raw ratio: %.3f\n", soundRate / raw);
    std::printf("data-phase/raw ratio: %.3f\n", std::min(blockRate, fileRate) / raw);
    return 0;
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return runBench("korvalin-bench", [&] { return benchMain(argc, argv); });
}
