#pragma once
// The macro editor's two text formats, as pure functions over the macro table:
//  * the editor file (*.imd): the macro count as a printed number, then per row in use a line
//    "row,macro" and a line of the row's eleven fields (numbers plain, texts quoted);
//  * the source file (*.im): per row a label line (when the row has one) and the statement
//    keyword + parameter text, the macros one after another.
// Both carry rows 1..MacroTab::MaxRow of macros 1..count.
#include "macro/MacroTab.h"

#include <QStringList>

namespace macro {

// The macro count as the files and the editor may use it: 0..MacroTab::MaxMacro.
int clamp_count(int count);

QStringList imd_lines(const MacroTab& tab, int count);

// Parses an editor file into `tab` (erased first) and `count`. False for a file that is not a whole,
// valid editor file (no count, a record cut short, a field that is not a number or outside 16 bits, a text
// holding a double quote);
// `tab` and `count` are then unspecified, so parse into fresh ones. Records naming a macro outside
// 0..50 or a row outside 0..500 are skipped; the count is clamped to 0..50.
bool read_imd(const QStringList& lines, MacroTab& tab, int& count);

QStringList source_lines(const MacroTab& tab, int count);

}  // namespace macro
