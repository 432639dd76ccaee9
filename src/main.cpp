// Korvalin: the program. Conf/ and help/ lie beside the executable.
#include "app/Program.h"
#include "app/Start.h"
#include "platform/Http.h"
#include "platform/Pumps.h"
#include "platform/QtGerman.h"
#include "platform/RealServices.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvalin"));
    plat::installQtGerman(app);
    // The windows hide themselves on close; the program ends only through its own ways out.
    QApplication::setQuitOnLastWindowClosed(false);

    PlatformServices s;
    s.programDir = QCoreApplication::applicationDirPath();
    s.exeName = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    s.pump = std::make_unique<plat::RealPump>();
    s.serial = std::make_unique<plat::QtSerialPort>(QDir(s.programDir).filePath(QStringLiteral("Conf")));
    s.boxes = std::make_unique<plat::QtMessageBoxes>();
    s.dialogs = std::make_unique<plat::QtFileDialogs>();
    auto exit = std::make_unique<plat::RealExit>();
    plat::RealExit* realExit = exit.get();
    s.exit = std::move(exit);
    s.http = std::make_unique<plat::QtHttp>();

    Program prg(std::move(s));
    realExit->beforeEnd = [&prg] {
        if (prg.serial().portOpen()) prg.serial().setPortOpen(false);
    };

    prg.Start().Main();
    // Once the main window is up, the CV editor is made ahead, so its menu click starts the read at once.
    QTimer::singleShot(0, &app, [&prg] { prg.prepareWindows(); });
    return QApplication::exec();
}
