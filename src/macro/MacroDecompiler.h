#pragma once
// The macro memory back into macro rows and source lines: the walk over the 256 bytes of CV 257..512.
// Pure functions; Quandrix_Modul::recompile writes the source file and fills the module's state.
#include "link/LocoNet.h"
#include "macro/MacroTab.h"

#include <QString>
#include <QStringList>

namespace macro {

// The condition part of a start, skip, wait or end byte. `bedingung` comes in as the condition code
// (0..15) and leaves as the condition dialog's index; `number` is the condition's number (0 without one),
// read from the byte after p (p then advances by one). Returns the parameter text; `beschreibung` gets
// the German description. `next` is the byte after p, or -1 when there is none.
QString bedingung_recomp(int s, int& bedingung, int& number, int& p, QString& beschreibung, int next);

struct RecompileResult {
    int macros = 0;           // macros found (at most 50)
    QStringList source;       // the source lines, one per command row and one per label
    bool tooMany = false;     // a 51st macro was met; the walk ended there
};

// Walks entries 1..255 of `memory` (the program; entry 256 is always 255) and rebuilds `tab` from scratch.
// A memory the compiler wrote gives source lines that compile back to the same 256 bytes.
RecompileResult recompile_memory(const BlockArray& memory, MacroTab& tab);

// "warte " t x 0.2 " Sek." in German notation, computed with integers ("1,4").
QString wait_text(int t);

}  // namespace macro
