#pragma once
// The program the benchmarks drive: the real pump and the given serial port; boxes and dialogs scripted.
#include "app/Program.h"
#include "link/LocoNet.h"
#include "platform/Doubles.h"
#include "platform/Pumps.h"

#include <QString>

#include <memory>

inline std::unique_ptr<Program> benchProgram(const QString& programDir, std::unique_ptr<plat::SerialPort> port) {
    PlatformServices s;
    s.pump = std::make_unique<plat::RealPump>();
    s.serial = std::move(port);
    s.boxes = std::make_unique<plat::ScriptedMessageBoxes>();
    s.dialogs = std::make_unique<plat::ScriptedFileDialogs>();
    s.exit = std::make_unique<plat::TestExit>();
    s.programDir = programDir;
    return std::make_unique<Program>(std::move(s));
}
