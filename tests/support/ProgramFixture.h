#pragma once
// A fresh Program per test: virtual clock, scripted boxes and dialogs, an observable end, and the
// simulated tester on COM1 through the in-process serial double. The program folder is a temporary
// folder holding a copy of the shipped Conf/ and help/.
#include "LinkCheck.h"
#include "SimPort.h"
#include "Tester.h"
#include "app/Program.h"
#include "link/LocoNet.h"
#include "platform/Doubles.h"
#include "platform/Http.h"
#include "platform/Pumps.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace testsupport {

inline void copyTree(const QString& from, const QString& to) {
    QDir src(from);
    if (!src.exists()) return;
    QDir().mkpath(to);
    for (const QFileInfo& fi : src.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (fi.isSymLink()) continue;  // COM<N> links of a running tester stay behind
        if (fi.isDir()) copyTree(fi.filePath(), to + "/" + fi.fileName());
        else QFile::copy(fi.filePath(), to + "/" + fi.fileName());
    }
}

struct Env {
    QTemporaryDir dir;
    sim::Tester tester;
    plat::VirtualPump* pump = nullptr;
    sim::SimPort* port = nullptr;
    plat::ScriptedMessageBoxes* boxes = nullptr;
    plat::ScriptedFileDialogs* dialogs = nullptr;
    plat::TestExit* exit = nullptr;
    std::unique_ptr<Program> prg;

    Env() {
        copyTree(QString(KORVALIN_SOURCE_DIR) + "/Conf", dir.path() + "/Conf");
        copyTree(QString(KORVALIN_SOURCE_DIR) + "/help", dir.path() + "/help");
        QDir().mkpath(dir.path() + "/Conf");
        build();
    }
    // The program ends and starts again on the same folder and tester: what it held in memory is gone.
    void restart() {
        checkLink();
        const double now = pump->now();  // the tester's clock goes on
        prg.reset();
        build(now);
    }
    void build(double start = 1000.0) {
        PlatformServices s;
        auto p = std::make_unique<plat::VirtualPump>(start);
        pump = p.get();
        auto sp = std::make_unique<sim::SimPort>(tester, *p);
        port = sp.get();
        auto b = std::make_unique<plat::ScriptedMessageBoxes>();
        boxes = b.get();
        auto d = std::make_unique<plat::ScriptedFileDialogs>();
        dialogs = d.get();
        auto e = std::make_unique<plat::TestExit>();
        exit = e.get();
        s.pump = std::move(p);
        s.serial = std::move(sp);
        s.boxes = std::move(b);
        s.dialogs = std::move(d);
        s.exit = std::move(e);
        s.http = std::make_unique<plat::QtHttp>();  // tests point KORVALIN_SERVER at a local server
        s.programDir = dir.path();
        prg = std::make_unique<Program>(std::move(s));
    }
    // A test that means to provoke a refused nested exchange says so; it must then see one.
    bool refusalsWanted = false;

    ~Env() {
        checkLink();
        prg.reset();  // before the pump and the port's tester go
    }
    // The link's checks after every run (LinkCheck.h).
    void checkLink() const { checkLinkAtEnd(tester.wrongChecksums(), prg.get(), refusalsWanted); }

    QString file(const QString& rel) const { return prg->path(rel); }
    void writeFile(const QString& rel, const QByteArray& bytes) const {
        QFile f(file(rel));
        if (f.open(QIODevice::WriteOnly)) f.write(bytes);
    }
    QByteArray readFile(const QString& rel) const {
        QFile f(file(rel));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Opens COM1 on the simulated tester, as start-up would.
    void openPort() {
        prg->serial().setCommPort(1);
        prg->serial().setPortOpen(true);
    }
};

// Base for tests that need a whole program.
class ProgramTest : public ::testing::Test {
protected:
    Env env;
    Program& prg() { return *env.prg; }
};

}  // namespace testsupport
