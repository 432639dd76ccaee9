#pragma once
// The macro memory back into macro rows and source lines: the walk over the 256 bytes of CV 257..512.
// Pure functions; Quandrix_Modul::recompile writes the source file and fills the module's state.
#include "link/BlockArray.h"
#include "macro/MacroSprache.h"
#include "macro/MacroTab.h"

#include <QString>
#include <QStringList>

namespace macro {

struct RecompileResult {
    int macros = 0;           // macros found (at most 50)
    QStringList source;       // the source lines, one per command row and one per label
    bool tooMany = false;     // a 51st macro was met; the walk ended there
};

// Walks entries 1..255 of `memory` (the program; entry 256 is always 255) and rebuilds `tab` from scratch.
// A memory the compiler wrote gives source lines that compile back to the same 256 bytes.
RecompileResult recompile_memory(const BlockArray& memory, MacroTab& tab);

}  // namespace macro
