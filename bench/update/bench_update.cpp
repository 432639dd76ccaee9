// A full 64 KB firmware update (every application block filled), measured against the floor and the wire.
//
//   korvalin-bench-update [--runs N] [--pump-wait]
//
// The floor: a minimal client (plain POSIX write and blocking read on the pseudo-terminal, no event loop)
// sends exactly the bytes the program sent in its first run and reads exactly as many as the program
// read after each write. Program and client take turns, N runs each, against korvalin-tester --pace and
// then against the unpaced tester; "update / minimal client: R" gives the lowest and the median ratio of
// the paced runs. The wire: the traffic the paced tester logged, at one byte time per byte, is the limit no
// program can beat ("update / wire"); the tester's timestamps show the program's reaction per data byte
// (echo written to next byte read) and the tester's own lateness. The program is also timed from inside
// (echo delivered to its receive event, to the next byte written).
// --pump-wait makes the data phase pump the event loop for every byte, as it did before it waited on the
// port, for comparison.
#include "../BenchProgram.h"
#include "app/Program.h"
#include "link/LocoNet.h"
#include "platform/Doubles.h"
#include "platform/Pumps.h"
#include "platform/RealServices.h"
#include "sim/Tester.h"
#include "support/IduMaker.h"
#include "update/Decoder.h"
#include "update/Update.h"
#include "cveditor/Formular.h"
#include "platform/VbText.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

[[noreturn]] void fail(const QString& what) {
    std::fprintf(stderr, "korvalin-bench-update: %s\n", qPrintable(what));
    std::exit(2);
}

double quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
}

// What the tester's log says about the traffic between two marks.
struct Traffic {
    long fromProgram = 0;           // bytes received: messages and data bytes
    long fromTester = 0;            // bytes sent: echoes, answers, acknowledges
    std::vector<double> reaction;   // per data byte: echo of the previous byte written to this byte read
    std::vector<double> lateness;   // per sent entry: written - due
    double wire() const { return static_cast<double>(fromProgram + fromTester) * sim::ByteTime; }
};

// One log line: "<time> <dir> <hex bytes>  <text>[  (written T, late N us)|  (read T)]".
Traffic readTraffic(const QString& logFile, const QString& startMark, const QString& endMark) {
    QFile f(logFile);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) fail("cannot read the tester's log " + logFile);
    Traffic t;
    bool inside = false;
    double echoWritten = -1;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).chopped(1);
        const qsizetype sp = line.indexOf(' ');
        if (sp < 0 || line.size() < sp + 5) continue;
        const double time = line.left(sp).toDouble();
        const QString dir = line.mid(sp + 1, 4);
        QString rest = line.mid(sp + 5);
        QString hex;
        if (rest.startsWith(' ') && !rest.startsWith("  ")) {
            const qsizetype end = rest.indexOf("  ", 1);
            hex = rest.mid(1, end < 0 ? -1 : end - 1);
            rest = end < 0 ? QString() : rest.mid(end + 2);
        } else {
            rest = rest.mid(2);
        }
        if (dir == "    ") {
            if (rest == startMark) inside = true;
            if (rest == endMark) break;
            if (rest.endsWith(" opened")) echoWritten = -1;
            continue;
        }
        if (!inside) continue;
        const long bytes = hex.isEmpty() ? 0 : (hex.size() + 1) / 3;
        const auto field = [&rest](const QString& key) {
            const qsizetype at = rest.lastIndexOf("  (" + key + " ");
            if (at < 0) return -1.0;
            const qsizetype from = at + 3 + key.size() + 1;
            qsizetype to = from;
            while (to < rest.size() && (rest[to].isDigit() || rest[to] == '.')) ++to;
            return rest.mid(from, to - from).toDouble();
        };
        if (dir == "TX  ") {
            t.fromTester += bytes;
            const double written = field("written");
            if (written >= 0) t.lateness.push_back(written - time);
            echoWritten = rest.startsWith("data echo") ? written : -1;
        } else if (dir == "RX  ") {
            t.fromProgram += bytes;
        } else if (dir == "DATA") {
            t.fromProgram += bytes;
            double read = field("read");
            if (read < 0) read = time;
            if (echoWritten >= 0 && !rest.startsWith("data byte 0 ")) t.reaction.push_back(read - echoWritten);
            echoWritten = -1;
        }
    }
    return t;
}

class TesterProcess {
public:
    // Paced with a log when `log` is given, else unpaced without one.
    TesterProcess(const QString& conf, const QString& log) {
        const QString exe = QCoreApplication::applicationDirPath() + "/korvalin-tester";
        proc_.setProcessChannelMode(QProcess::SeparateChannels);
        QStringList args{"--conf", conf, "--com", "1"};
        if (!log.isEmpty()) args << "--pace" << "--log" << log;
        proc_.start(exe, args);
        if (!proc_.waitForStarted(5000)) fail("cannot start korvalin-tester");
        while (!proc_.canReadLine())
            if (!proc_.waitForReadyRead(5000)) fail("korvalin-tester printed no pty path");
        proc_.readLine();
        proc_.setReadChannel(QProcess::StandardError);  // the replies to commands
    }
    ~TesterProcess() { stop(); }
    // A note in the tester's log, placed before anything the caller sends next.
    void mark(const QString& text) {
        proc_.write(("mark " + text + "\n").toUtf8());
        proc_.waitForBytesWritten(5000);
        QByteArray reply;
        while (!reply.contains('\n')) {
            if (!proc_.bytesAvailable() && !proc_.waitForReadyRead(5000)) fail("korvalin-tester did not confirm a mark");
            reply += proc_.readAll();
        }
        if (!reply.contains("ok")) fail("korvalin-tester refused a mark: " + QString::fromUtf8(reply));
    }
    // Ends the tester; its log is complete afterwards.
    void stop() {
        if (proc_.state() == QProcess::NotRunning) return;
        proc_.terminate();
        if (!proc_.waitForFinished(5000)) proc_.kill();
        proc_.waitForFinished(1000);
    }

private:
    QProcess proc_;
};

// One write run of the program and the bytes it read before its next write.
struct Step {
    QByteArray out;
    long in = 0;
};

double wallNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The program's port, timed from inside: from the receive event that delivered a data byte's echo to the
// next byte written. With pumpWait it cannot wait on itself, so the data phase pumps for every byte.
class TimedPort : public plat::QtSerialPort {
public:
    TimedPort(const QString& conf, bool pumpWait) : plat::QtSerialPort(conf), pumpWait_(pumpWait) {}
    bool output(std::uint8_t byte) override {
        if (measuring && delivered_ > 0) inside.push_back(wallNow() - delivered_);
        delivered_ = -1;
        if (trace) {
            if (trace->empty() || trace->back().in > 0) trace->emplace_back();
            trace->back().out.append(static_cast<char>(byte));
        }
        return plat::QtSerialPort::output(byte);
    }
    bool waitForInput(double seconds) override { return !pumpWait_ && plat::QtSerialPort::waitForInput(seconds); }
    QByteArray input() override {
        QByteArray b = plat::QtSerialPort::input();
        if (trace && !trace->empty()) trace->back().in += b.size();
        return b;
    }
    // Wraps the program's receive handler once the program has set it.
    void timeReceive() {
        auto inner = onComm;
        onComm = [this, inner] {
            delivered_ = wallNow();
            if (inner) inner();
        };
    }
    bool measuring = false;
    std::vector<double> inside;
    std::vector<Step>* trace = nullptr;  // records the traffic while set

private:
    bool pumpWait_;
    double delivered_ = -1;
};

// The minimal client: the same bytes as the program, each run of writes in one write, then a blocking
// read of as many bytes as the program read before its next write. Returns the seconds it took.
double minimalClient(const QString& port, const std::vector<Step>& trace) {
    const int fd = ::open(port.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    if (fd < 0) fail("cannot open " + port);
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
    const double t0 = wallNow();
    std::uint8_t buf[1024];
    for (const Step& st : trace) {
        for (qsizetype done = 0; done < st.out.size();) {
            const ssize_t w = ::write(fd, st.out.constData() + done, static_cast<std::size_t>(st.out.size() - done));
            if (w < 0 && errno != EINTR) fail("write to the tester failed");
            if (w > 0) done += w;
        }
        for (long got = 0; got < st.in;) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0) fail("the tester did not answer the minimal client");
            const ssize_t r = ::read(fd, buf, static_cast<std::size_t>(std::min<long>(st.in - got, sizeof buf)));
            if (r > 0) got += r;
        }
    }
    const double t = wallNow() - t0;
    ::close(fd);
    return t;
}

std::unique_ptr<Program> realProgram(const QString& programDir, std::unique_ptr<TimedPort> port) {
    auto prg = benchProgram(programDir, std::move(port));
    prg->serial().setCommPort(1);
    return prg;
}

QString prompts(Program& prg) {
    return static_cast<plat::ScriptedMessageBoxes&>(prg.boxes()).prompts().join(" | ");
}

// One tester, the program identified on it and the update file made: then the program's update and the
// minimal client take turns.
struct Phase {
    std::vector<double> program, client;
    std::vector<std::vector<double>> inside;
};

Phase runPhase(Program& prg, TimedPort& timed, TesterProcess* marks, const QString& conf, int runs) {
    auto& ln = prg.LocoNet();
    auto& dec = prg.Decoder();
    auto& upd = prg.Update();
    auto& cv = prg.Formular().CVImage;
    if (!prg.serial().setPortOpen(true)) fail("cannot open COM1 of korvalin-tester");

    // The program's own road to an update: type list, identification with bootloader start, CV block.
    dec.load_decoder_ver();
    int status = -1;
    if (!ln.Modus_Schalten(0) || !ln.Gleis_Schalten(1)) fail("the tester does not answer");
    dec.find_decoder_type(status);
    if (status != 0 || dec.BlockAnzahl != 117) fail("identification failed: " + prompts(prg));
    int result = 0;  // set only on failure
    dec.read_boot_block(cv, dec.CVBlockNr[1], result);
    if (result != 0) fail("CV block not read");

    std::vector<int> all(117);
    for (int b = 0; b < 117; ++b) all[static_cast<std::size_t>(b)] = b;
    const int version = plat::CInt(plat::Val(dec.DecTab[dec.DecIndex][4]));
    const idu::Image img = idu::makeImage(117, 7, version, all, {cv[261], cv[262], cv[263], cv[264]});
    QFile file(conf + "/" + dec.UpdateFileName);
    if (!file.open(QIODevice::WriteOnly)) fail("cannot write the update file");
    file.write(idu::appFile(img, 117, plat::Str(dec.ArtNr).trimmed(), version));
    file.close();

    Phase ph;
    std::vector<Step> trace;
    for (int r = 1; r <= runs; ++r) {
        IduFields fields;
        QString name = prg.path("Conf\\" + dec.UpdateFileName);
        if (upd.load_idu_file(fields, name) != Update::IduLoad::Loaded || !upd.check_idu_fields(fields, true))
            fail("update file refused: " + prompts(prg));
        if (marks) marks->mark(QString("update start %1").arg(r));
        if (r == 1) timed.trace = &trace;
        QElapsedTimer clock;
        clock.start();
        timed.inside.clear();
        timed.measuring = true;
        if (!upd.send_update_data("Update laden")) fail("update failed: " + prompts(prg));
        ph.program.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        timed.measuring = false;
        timed.trace = nullptr;
        ph.inside.push_back(timed.inside);
        if (marks) marks->mark(QString("update end %1").arg(r));

        // The minimal client on the same port, while the program's port is closed.
        prg.serial().setPortOpen(false);
        if (marks) marks->mark(QString("client start %1").arg(r));
        ph.client.push_back(minimalClient(conf + "/COM1", trace));
        if (marks) marks->mark(QString("client end %1").arg(r));
        if (!prg.serial().setPortOpen(true)) fail("cannot open COM1 of korvalin-tester again");
    }
    prg.serial().setPortOpen(false);
    return ph;
}

std::vector<double> ratios(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> v;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) v.push_back(a[i] / b[i]);
    return v;
}

double lowest(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

}  // namespace

static int benchMain(int argc, char** argv) {
    int runs = 5;
    bool pumpWait = false;
    for (int i = 1; i < argc; ++i) {
        const QString a = argv[i];
        if (a == "--pump-wait") {
            pumpWait = true;
        } else if (a == "--runs" && i + 1 < argc && std::atoi(argv[i + 1]) >= 1) {
            runs = std::atoi(argv[++i]);
        } else {
            fail("usage: korvalin-bench-update [--runs N] [--pump-wait]");
        }
    }

    QTemporaryDir dir;
    const QString conf = dir.path() + "/Conf";
    QDir().mkpath(conf);
    if (!QFile::copy(QCoreApplication::applicationDirPath() + "/Conf/Decoder.Ver", conf + "/Decoder.Ver"))
        fail("no Conf/Decoder.Ver beside the benchmark");
    const QString log = dir.path() + "/tester.log";
    auto timedPort = std::make_unique<TimedPort>(conf, pumpWait);
    TimedPort& timed = *timedPort;
    auto prg = realProgram(dir.path(), std::move(timedPort));
    timed.timeReceive();

    Phase paced, unpaced;
    {
        TesterProcess tester(conf, log);
        paced = runPhase(*prg, timed, &tester, conf, runs);
    }
    {
        TesterProcess tester(conf, QString());
        unpaced = runPhase(*prg, timed, nullptr, conf, runs);
    }

    std::printf("full 64 KB update (117 blocks, all filled), %d runs each against korvalin-tester --pace and unpaced, "
                "%s; the minimal client sends the same bytes with plain write and blocking read\n",
                runs, pumpWait ? "data phase pumping the event loop per byte (--pump-wait)" : "data phase waiting on the port");
    std::vector<double> wire;
    std::vector<double> medians;
    for (int r = 1; r <= runs; ++r) {
        const auto i = static_cast<std::size_t>(r - 1);
        const Traffic t = readTraffic(log, QString("mark update start %1").arg(r), QString("mark update end %1").arg(r));
        const Traffic c = readTraffic(log, QString("mark client start %1").arg(r), QString("mark client end %1").arg(r));
        const double m = paced.program[i];
        wire.push_back(m / t.wire());
        medians.push_back(quantile(t.reaction, 0.5));
        std::printf("paced run %d: update %.3f s, minimal client %.3f s, ratio %.3f; wire limit %.3f s (%ld bytes from the "
                    "program, %ld from the tester), update / wire %.3f\n",
                    r, m, paced.client[i], m / paced.client[i], t.wire(), t.fromProgram, t.fromTester, m / t.wire());
        std::printf("paced run %d: reaction per data byte (echo written to next byte read): program median %.1f us, "
                    "99th percentile %.1f us; minimal client median %.1f us, 99th percentile %.1f us\n",
                    r, quantile(t.reaction, 0.5) * 1e6, quantile(t.reaction, 0.99) * 1e6, quantile(c.reaction, 0.5) * 1e6,
                    quantile(c.reaction, 0.99) * 1e6);
        std::printf("paced run %d: tester lateness (written - due): median %.1f us, 99th percentile %.1f us\n", r,
                    quantile(t.lateness, 0.5) * 1e6, quantile(t.lateness, 0.99) * 1e6);
        const auto& in = paced.inside[i];
        std::printf("paced run %d: inside the program (echo delivered to next byte written): median %.1f us, "
                    "99th percentile %.1f us (%zu bytes)\n",
                    r, quantile(in, 0.5) * 1e6, quantile(in, 0.99) * 1e6, in.size());
    }
    for (int r = 1; r <= runs; ++r) {
        const auto i = static_cast<std::size_t>(r - 1);
        std::printf("unpaced run %d: update %.3f s, minimal client %.3f s, ratio %.3f\n", r, unpaced.program[i],
                    unpaced.client[i], unpaced.program[i] / unpaced.client[i]);
    }
    const auto pacedRatios = ratios(paced.program, paced.client);
    const auto unpacedRatios = ratios(unpaced.program, unpaced.client);
    std::printf("program reaction per data byte, median over runs: %.1f us\n", quantile(medians, 0.5) * 1e6);
    std::printf("unpaced update / minimal client: %.3f (min), %.3f (median)\n", lowest(unpacedRatios),
                quantile(unpacedRatios, 0.5));
    std::printf("update / wire: %.3f (min), %.3f (median)\n", lowest(wire), quantile(wire, 0.5));
    std::printf("update / minimal client: %.3f (min), %.3f (median)\n", lowest(pacedRatios), quantile(pacedRatios, 0.5));
    return 0;
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return runBench("korvalin-bench-update", [&] { return benchMain(argc, argv); });
}
