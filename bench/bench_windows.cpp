// How long the biggest window takes to appear the first time.
#include "bench_windows.h"

#include "SimPort.h"
#include "Tester.h"
#include "app/MainWin.h"
#include "app/Program.h"
#include "cveditor/CVWin.h"
#include "cveditor/Formular.h"
#include "cveditor/FunktionmappingWin.h"
#include "platform/Doubles.h"
#include "platform/Pumps.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

double mappingWindowFirstOpeningMs() {
    QTemporaryDir dir;
    sim::Tester tester;
    PlatformServices s;
    auto pump = std::make_unique<plat::RealPump>();
    s.serial = std::make_unique<sim::SimPort>(tester, *pump);
    s.pump = std::move(pump);
    s.boxes = std::make_unique<plat::ScriptedMessageBoxes>();
    s.dialogs = std::make_unique<plat::ScriptedFileDialogs>();
    s.exit = std::make_unique<plat::TestExit>();
    s.programDir = dir.path();
    auto prg = std::make_unique<Program>(std::move(s));
    prg->MainWin().Show();
    CVWin& cv = prg->CVWin();
    prg->Formular().CVWinGeladen = true;  // no decoder read: the editor stands as after one
    cv.Show();
    cv.DatenGeladen = true;  // as after the decoder was read
    QCoreApplication::processEvents();

    QElapsedTimer t;
    t.start();
    cv.ErwFctMappBut->Click();
    auto& w = prg->FunktionmappingWin();
    w.repaint();
    QCoreApplication::processEvents();
    const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
    w.Hide();
    return w.isWindow() ? ms : -1;
}
