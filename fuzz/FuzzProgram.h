#pragma once
// One program per fuzzing process, on the virtual clock and offscreen, with scripted boxes and a port
// whose other end answers every message with its echo and then the fuzz input. Each target writes its
// input where a reader looks for it and calls the reader; the program's own end is caught.
#include "app/Program.h"
#include "platform/Doubles.h"
#include "platform/Pumps.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace fuzzprog {

class EchoPort : public plat::SerialPort {
public:
    explicit EchoPort(plat::Pump& pump) : pump_(pump) {
        pump_.addPoller(this, [this](double) { deliver(); });
    }
    ~EchoPort() override { pump_.removePollers(this); }
    bool setCommPort(int n) override { return !open_ && n >= 1 && n <= 255 ? (port_ = n, true) : false; }
    int commPort() const override { return port_; }
    bool setPortOpen(bool o) override { return open_ = o, true; }
    bool portOpen() const override { return open_; }
    bool output(std::uint8_t b) override {
        if (!open_) return false;
        written_.append(static_cast<char>(b));
        return true;
    }
    QByteArray input() override {
        QByteArray r = in_;
        in_.clear();
        return r;
    }
    int commEvent() const override { return plat::comEvReceive; }

    QByteArray answer;  // what follows every echo

private:
    void deliver() {
        if (written_.isEmpty()) return;
        in_ += written_ + answer;
        written_.clear();
        if (onComm) onComm();
    }
    plat::Pump& pump_;
    int port_ = 1;
    bool open_ = true;
    QByteArray written_, in_;
};

struct Fuzz {
    QTemporaryDir dir;
    EchoPort* port = nullptr;
    plat::ScriptedMessageBoxes* boxes = nullptr;
    plat::ScriptedFileDialogs* dialogs = nullptr;
    std::unique_ptr<Program> prg;

    Fuzz() {
        QDir().mkpath(dir.path() + "/Conf");
        PlatformServices s;
        auto pump = std::make_unique<plat::VirtualPump>();
        auto p = std::make_unique<EchoPort>(*pump);
        port = p.get();
        s.pump = std::move(pump);
        s.serial = std::move(p);
        auto b = std::make_unique<plat::ScriptedMessageBoxes>();
        boxes = b.get();
        s.boxes = std::move(b);
        auto d = std::make_unique<plat::ScriptedFileDialogs>();
        dialogs = d.get();
        s.dialogs = std::move(d);
        s.exit = std::make_unique<plat::TestExit>();
        s.programDir = dir.path();
        prg = std::make_unique<Program>(std::move(s));
    }
    void write(const QString& rel, const std::uint8_t* data, std::size_t size) {
        QFile f(prg->path(rel));
        if (f.open(QIODevice::WriteOnly)) f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    // The next file dialogs choose these files, in order; what earlier runs left in the doubles is gone,
    // so a long run does not grow them.
    void choose(const QStringList& paths) {
        boxes->boxes.clear();
        dialogs->names.clear();
        dialogs->titles.clear();
        dialogs->filters.clear();
        dialogs->presets.clear();
        for (const QString& p : paths) dialogs->names.emplace_back(p);
    }
};

inline Fuzz& fuzz() {
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    (void)app;
    static Fuzz* f = new Fuzz;  // lives to the end of the process
    return *f;
}

// A broken round trip is a finding: it stops the fuzzer like a crash, with the input kept, after the
// boxes the program showed.
inline void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    for (const auto& b : fuzz().boxes->boxes) std::fprintf(stderr, "  box: %s\n", qPrintable(b.prompt));
    std::abort();
}

// Runs a reader; the program's end (a bad list ends it) is a normal outcome.
template <class F>
void run(F&& reader) {
    try {
        reader();
    } catch (const plat::ProgramEnded&) {
    }
}

}  // namespace fuzzprog
