// How long the windows that the user waits for take: the mapping window's first opening and its first
// switch to each tab, the CV editor from its menu click to the first message to the tester, and the DCC
// window's CV table loaded from a list of 10,000 rows. Each is taken in fresh programs on the real pump
// (the in-process tester on the real clock), several times.
#include "bench_windows.h"

#include "BenchProgram.h"
#include "SimPort.h"
#include "Tester.h"
#include "app/MainWin.h"
#include "app/Program.h"
#include "app/Start.h"
#include "cveditor/CVWin.h"
#include "cveditor/Formular.h"
#include "cveditor/FunktionmappingWin.h"
#include "dccprog/DCCProg.h"
#include "platform/Doubles.h"
#include "platform/Pumps.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace {

QElapsedTimer g_clock;
double ms() { return static_cast<double>(g_clock.nsecsElapsed()) / 1e6; }
// This thread's processor time: on a busy machine it swings less than the wall time.
double cpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// The in-process port, noting when its first byte goes out.
class FirstBytePort : public sim::SimPort {
public:
    using sim::SimPort::SimPort;
    bool output(std::uint8_t byte) override {
        if (firstByte < 0) {
            firstByte = ms();
            if (onFirstByte) onFirstByte();
        }
        return sim::SimPort::output(byte);
    }
    double firstByte = -1;
    std::function<void()> onFirstByte;
};

// A program on the real pump with the in-process tester, its folder holding the shipped Conf.
struct BenchEnv {
    QTemporaryDir dir;
    sim::Tester tester;
    FirstBytePort* port = nullptr;
    std::unique_ptr<Program> prg;

    BenchEnv() {
        const QString conf = dir.path() + "/Conf";
        QDir().mkpath(conf);
        const QString shipped = QCoreApplication::applicationDirPath() + "/Conf";
        for (const QString& f : QDir(shipped).entryList(QDir::Files)) QFile::copy(shipped + "/" + f, conf + "/" + f);
        PlatformServices s;
        auto pump = std::make_unique<plat::RealPump>();
        auto p = std::make_unique<FirstBytePort>(tester, *pump);
        port = p.get();
        s.serial = std::move(p);
        s.pump = std::move(pump);
        s.boxes = benchBoxes();
        s.dialogs = std::make_unique<plat::ScriptedFileDialogs>();
        s.exit = std::make_unique<plat::TestExit>();
        s.programDir = dir.path();
        prg = std::make_unique<Program>(std::move(s));
        prg->serial().setCommPort(1);
        prg->serial().setPortOpen(true);
        prg->Start().Init_Variablen();
        prg->MainWin().Show();
        QCoreApplication::processEvents();
    }
    ~BenchEnv() { prg.reset(); }
};

// Until the window is painted: what the user waits for.
void painted(QWidget& w) {
    w.repaint();
    QCoreApplication::processEvents();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

}  // namespace

WindowTimes measureWindows(int rounds) {
    g_clock.start();
    WindowTimes t;
    for (int round = 0; round < rounds; ++round) {
        {
            // The mapping window from the CV editor's button, the editor standing as after a read.
            BenchEnv env;
            Program& prg = *env.prg;
            CVWin& cv = prg.CVWin();
            prg.Formular().CVWinGeladen = true;
            cv.Show();
            cv.DatenGeladen = true;
            QCoreApplication::processEvents();
            double t0 = ms(), c0 = cpuMs();
            cv.ErwFctMappBut->Click();
            auto& w = prg.FunktionmappingWin();
            painted(w);
            t.mappingOpen.push_back(ms() - t0);
            t.mappingOpenCpu.push_back(cpuMs() - c0);
            for (int tab = 1; tab < FunktionmappingWin::Rows; ++tab) {
                t0 = ms();
                c0 = cpuMs();
                w.SSTab1->setTab(tab);
                painted(w);
                t.mappingTab.push_back(ms() - t0);
                t.mappingTabCpu.push_back(cpuMs() - c0);
            }
            w.beenden();
        }
        {
            // The CV editor from the main window's menu: the click, up to its first byte to the tester.
            BenchEnv env;
            Program& prg = *env.prg;
            prg.prepareWindows();
            QCoreApplication::processEvents();
            const double t0 = ms(), c0 = cpuMs();
            env.port->onFirstByte = [&] { t.cvEditorFirstMessageCpu.push_back(cpuMs() - c0); };
            prg.MainWin().MV2Menu->trigger();
            if (env.port->firstByte >= 0) t.cvEditorFirstMessage.push_back(env.port->firstByte - t0);
            if (!prg.CVWin().DatenGeladen) t.failures << "the CV editor did not read the decoder";
        }
        {
            // The DCC window's CV table from a list file of 10,000 rows.
            BenchEnv env;
            Program& prg = *env.prg;
            const QString list = env.dir.path() + "/viele.LST";
            QFile f(list);
            if (f.open(QIODevice::WriteOnly)) {
                QByteArray bytes = "LST-Datei\r\nViele\r\n";
                for (int i = 0; i < DCCProg::MaxTableRows; ++i) bytes += QByteArray::number(1 + i % 1024) + " CV\r\n";
                f.write(bytes);
                f.close();
            }
            DCCProg& dcc = prg.DCCProg();
            dcc.Show();
            QCoreApplication::processEvents();
            static_cast<plat::ScriptedFileDialogs&>(prg.dialogs()).names.push_back(list);
            const double t0 = ms(), c0 = cpuMs();
            dcc.CVTabLoad->trigger();
            painted(dcc);
            t.cvTable.push_back(ms() - t0);
            t.cvTableCpu.push_back(cpuMs() - c0);
            if (dcc.Tabelle->Rows() != DCCProg::MaxTableRows + 1) t.failures << "the CV table did not load";
        }
    }
    return t;
}

void printWindowTimes(const WindowTimes& t) {
    const auto line = [](const char* what, const std::vector<double>& v, const std::vector<double>& cpu) {
        if (v.empty()) return;
        std::printf("%-43s %6.1f ms (median), %6.1f ms (min), %6.1f ms (max); processor %6.1f ms (median)\n", what,
                    median(v), *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()),
                    median(cpu));
    };
    line("mapping window, first opening:", t.mappingOpen, t.mappingOpenCpu);
    line("mapping window, first switch to a tab:", t.mappingTab, t.mappingTabCpu);
    line("CV editor, click to first tester message:", t.cvEditorFirstMessage, t.cvEditorFirstMessageCpu);
    line("DCC window, 10,000-row CV table loaded:", t.cvTable, t.cvTableCpu);
    for (const QString& f : t.failures) std::printf("failure: %s\n", qPrintable(f));
}
