#pragma once
// The program the benchmarks drive: the real pump and the given serial port; boxes and dialogs scripted.
#include "app/Program.h"
#include "link/LocoNet.h"
#include "platform/Doubles.h"
#include "platform/Pumps.h"

#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <exception>
#include <functional>
#include <memory>

// The boxes the benchmarks' programs showed: a program that ends inside a benchmark has said why in one.
inline QStringList& benchBoxesShown() {
    static QStringList shown;
    return shown;
}

inline std::unique_ptr<plat::ScriptedMessageBoxes> benchBoxes() {
    auto boxes = std::make_unique<plat::ScriptedMessageBoxes>();
    boxes->onBox = [](const plat::ScriptedMessageBoxes::Box& b) {
        benchBoxesShown() << b.title + ": " + QString(b.prompt).replace(QChar(13), u' ').replace(QChar(10), u' ').simplified();
        return 0;  // the script's answer
    };
    return boxes;
}

// Runs a benchmark's main part. Without the program files beside the executable (the build's program_files
// step copies Conf/ there) a program cannot read its decoder list and ends at start-up, so the benchmark
// does not start; a program that ends inside it, or any other failure, is said in a line, not an abort.
inline int runBench(const char* name, const std::function<int()>& body) {
    const QString list = QCoreApplication::applicationDirPath() + "/Conf/Decoder.Ver";
    if (!QFile::exists(list)) {
        std::fprintf(stderr,
                     "%s: cannot start: %s is missing; build the program files first "
                     "(cmake --build build --target program_files, which scripts/bench does)\n",
                     name, qPrintable(list));
        return 2;
    }
    const auto said = [] {
        const QStringList& shown = benchBoxesShown();
        return shown.isEmpty() ? QString() : "; its last box: " + shown.last();
    };
    try {
        return body();
    } catch (const plat::ProgramEnded&) {
        std::fprintf(stderr, "%s: the program ended inside the benchmark%s\n", name, qPrintable(said()));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s%s\n", name, e.what(), qPrintable(said()));
    }
    return 2;
}

inline std::unique_ptr<Program> benchProgram(const QString& programDir, std::unique_ptr<plat::SerialPort> port) {
    PlatformServices s;
    s.pump = std::make_unique<plat::RealPump>();
    s.serial = std::move(port);
    s.boxes = benchBoxes();
    s.dialogs = std::make_unique<plat::ScriptedFileDialogs>();
    s.exit = std::make_unique<plat::TestExit>();
    s.programDir = programDir;
    return std::make_unique<Program>(std::move(s));
}
