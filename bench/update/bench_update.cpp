// A full 64 KB firmware update (every application block filled) against the paced simulated tester, measured
// against the wire: the traffic the tester logged, at one byte time per byte, is the limit no program can
// beat; the tester's timestamps show the program's reaction per data byte (echo written to next byte read)
// and the tester's own lateness.
//
//   korvalin-bench-update [--runs N] [--pump-wait]
//
// Beside the tester's view it times the program from inside (echo delivered to the port's receive event,
// to the next byte written), and a minimal client (blocking reads, no event loop) runs a data phase
// against the same tester: its reaction is the floor this machine's pseudo-terminals allow.
// --pump-wait makes the data phase pump the event loop for every byte, as it did before it waited on the
// port, for comparison. The last line reads "paced update / wire limit: R" (best run, then median).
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
    TesterProcess(const QString& conf, const QString& log) {
        const QString exe = QCoreApplication::applicationDirPath() + "/korvalin-tester";
        proc_.setProcessChannelMode(QProcess::SeparateChannels);
        proc_.start(exe, {"--conf", conf, "--com", "1", "--pace", "--log", log});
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
        return plat::QtSerialPort::output(byte);
    }
    bool waitForInput(double seconds) override { return !pumpWait_ && plat::QtSerialPort::waitForInput(seconds); }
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

private:
    bool pumpWait_;
    double delivered_ = -1;
};

// A data phase of `count` bytes from a minimal client on the tester's port: write, block for the echo, next.
void floorPhase(const QString& port, int count) {
    const int fd = ::open(port.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    if (fd < 0) fail("cannot open " + port);
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
    const auto readN = [fd](int n) {
        std::uint8_t buf[16];
        int got = 0;
        while (got < n) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0) fail("the tester stopped echoing");
            const ssize_t r = ::read(fd, buf, static_cast<std::size_t>(std::min(n - got, 16)));
            if (r > 0) got += static_cast<int>(r);
        }
    };
    const auto send = [fd](const std::vector<std::uint8_t>& b) {
        if (::write(fd, b.data(), b.size()) != static_cast<ssize_t>(b.size())) fail("write to the tester failed");
    };
    // Announcement of data command 7 (the tester only echoes and acknowledges it); count < 32768, bit 7 free.
    std::vector<std::uint8_t> a = {0xE4, 0x0B, 0x00, 0x02, 0x07, 0x00, static_cast<std::uint8_t>(count & 0xFF),
                                   static_cast<std::uint8_t>((count >> 8) & 0xFF), 0x00, 0x00};
    if ((a[6] | a[7]) & 0x80) fail("floor count needs bit 7");
    std::uint8_t chk = 0xFF;
    for (auto b : a) chk ^= b;
    a.push_back(chk);
    send(a);
    readN(static_cast<int>(a.size()));
    for (int i = 0; i < count; ++i) {
        send({static_cast<std::uint8_t>(i & 0x7F)});
        readN(1);
    }
    readN(4);
    ::close(fd);
}

std::unique_ptr<Program> realProgram(const QString& programDir, std::unique_ptr<TimedPort> port) {
    auto prg = benchProgram(programDir, std::move(port));
    prg->serial().setCommPort(1);
    if (!prg->serial().setPortOpen(true)) fail("cannot open COM1 of korvalin-tester");
    return prg;
}

QString prompts(Program& prg) {
    return static_cast<plat::ScriptedMessageBoxes&>(prg.boxes()).prompts().join(" | ");
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int runs = 3;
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
    TesterProcess tester(conf, log);
    auto timedPort = std::make_unique<TimedPort>(conf, pumpWait);
    TimedPort& timed = *timedPort;
    auto prg = realProgram(dir.path(), std::move(timedPort));
    timed.timeReceive();
    auto& ln = prg->LocoNet();
    auto& dec = prg->Decoder();
    auto& upd = prg->Update();
    auto& cv = prg->Formular().CVImage;

    // The program's own road to an update: type list, identification with bootloader start, CV block.
    dec.load_decoder_ver();
    int status = -1;
    if (!ln.Modus_Schalten(0) || !ln.Gleis_Schalten(1)) fail("the tester does not answer");
    dec.find_decoder_type(status);
    if (status != 0 || dec.BlockAnzahl != 117) fail("identification failed: " + prompts(*prg));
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

    std::vector<double> measured;
    std::vector<std::vector<double>> inside;
    for (int r = 1; r <= runs; ++r) {
        IduFields fields;
        QString name = prg->path("Conf\\" + dec.UpdateFileName);
        if (upd.load_idu_file(fields, name) != Update::IduLoad::Loaded || !upd.check_idu_fields(fields, true))
            fail("update file refused: " + prompts(*prg));
        tester.mark(QString("update start %1").arg(r));
        QElapsedTimer clock;
        clock.start();
        timed.inside.clear();
        timed.measuring = true;
        if (!upd.send_update_data("Update laden")) fail("update failed: " + prompts(*prg));
        measured.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        timed.measuring = false;
        inside.push_back(timed.inside);
        tester.mark(QString("update end %1").arg(r));
    }
    prg->serial().setPortOpen(false);
    tester.mark("floor start");
    floorPhase(conf + "/COM1", 5120);
    tester.mark("floor end");
    tester.stop();
    const Traffic floor = readTraffic(log, "mark floor start", "mark floor end");

    std::printf("full 64 KB update (117 blocks, all filled) against korvalin-tester --pace, %d runs, %s\n", runs,
                pumpWait ? "data phase pumping the event loop per byte (--pump-wait)" : "data phase waiting on the port");
    std::vector<Traffic> traffic;
    std::vector<double> ratios;
    for (int r = 1; r <= runs; ++r) {
        const auto& t = traffic.emplace_back(
            readTraffic(log, QString("mark update start %1").arg(r), QString("mark update end %1").arg(r)));
        const double m = measured[static_cast<std::size_t>(r - 1)];
        ratios.push_back(m / t.wire());
        std::printf("run %d: %ld bytes from the program, %ld from the tester; wire limit %.2f s, measured %.2f s, "
                    "ratio %.3f\n",
                    r, t.fromProgram, t.fromTester, t.wire(), m, m / t.wire());
        std::printf("run %d: program reaction per data byte (echo written to next byte read): median %.1f us, "
                    "99th percentile %.1f us (%zu bytes)\n",
                    r, quantile(t.reaction, 0.5) * 1e6, quantile(t.reaction, 0.99) * 1e6, t.reaction.size());
        std::printf("run %d: tester lateness (written - due): median %.1f us, 99th percentile %.1f us\n", r,
                    quantile(t.lateness, 0.5) * 1e6, quantile(t.lateness, 0.99) * 1e6);
        const auto& in = inside[static_cast<std::size_t>(r - 1)];
        std::printf("run %d: inside the program (echo delivered to next byte written): median %.1f us, "
                    "99th percentile %.1f us\n",
                    r, quantile(in, 0.5) * 1e6, quantile(in, 0.99) * 1e6);
    }
    std::printf("line floor (a minimal client, blocking reads, same tester): reaction median %.1f us, "
                "99th percentile %.1f us\n",
                quantile(floor.reaction, 0.5) * 1e6, quantile(floor.reaction, 0.99) * 1e6);
    const auto best = static_cast<std::size_t>(std::min_element(ratios.begin(), ratios.end()) - ratios.begin());
    std::vector<double> medians;
    for (const auto& t : traffic) medians.push_back(quantile(t.reaction, 0.5));
    std::printf("wire limit: %.2f s\n", traffic[best].wire());
    std::printf("measured: %.2f s (best run), %.2f s (median)\n", measured[best], quantile(measured, 0.5));
    std::printf("program reaction per data byte: median %.1f us, 99th percentile %.1f us (best run); "
                "median over runs %.1f us\n",
                quantile(traffic[best].reaction, 0.5) * 1e6, quantile(traffic[best].reaction, 0.99) * 1e6,
                quantile(medians, 0.5) * 1e6);
    std::printf("paced update / wire limit: %.3f (best run), %.3f (median)\n", ratios[best], quantile(ratios, 0.5));
    return 0;
}
