#pragma once
// The tester program's traffic log: each entry is written out as it comes and then forgotten, so a tester
// that serves a whole session of updates stays small.
#include "Tester.h"

#include <cstdio>

namespace sim {

// Writes every entry to `file` (null: nowhere) one line each, a sent one once its first byte has left (or
// was dropped), and from now on keeps none in the tester's log. Entries logged before are written first.
void writeTrafficLog(Tester& tester, std::FILE* file);

}  // namespace sim
