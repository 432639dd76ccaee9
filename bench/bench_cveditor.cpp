// The CV editor's cost: the window with its seven pages made from the table, then one fill of a CV image.
#include "bench_cveditor.h"

#include "BenchProgram.h"
#include "app/Program.h"
#include "cveditor/CVWin.h"
#include "cveditor/Formular.h"
#include "platform/RealServices.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

void printCvEditorTimes() {
    QTemporaryDir dir;
    auto prg = benchProgram(dir.path(), std::make_unique<plat::QtSerialPort>(dir.path() + "/Conf"));
    QElapsedTimer t;
    t.start();
    CVWin& w = prg->CVWin();
    const double build = static_cast<double>(t.nsecsElapsed()) / 1e6;
    BlockArray image{};
    for (int n = 1; n <= 255; ++n) image[static_cast<std::size_t>(n)] = (n * 37) & 0xFF;
    t.restart();
    w.cv_to_cvwin(image);
    const double fill = static_cast<double>(t.nsecsElapsed()) / 1e6;
    std::printf("CV editor: window with its pages %.1f ms, one fill %.1f ms\n", build, fill);
}
