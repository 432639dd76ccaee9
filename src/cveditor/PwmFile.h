#pragma once
// Light-effect curve files (*.pwm): for each of the eight curves a comment line, then 64 print lines of
// entry number and value. Pure functions; the curve editor adds the dialogs and the boxes.
#include "link/BlockArray.h"

#include <QString>
#include <QStringList>

#include <array>

namespace pwmfile {

inline constexpr int Curves = 8;
inline constexpr int Points = 64;
using Comments = std::array<QString, 9>;  // 0..7 used

// The file's 520 lines.
QStringList lines(const BlockArray& werte, const Comments& kommentar);

// Reads a file's lines into the curves and comments. A pair whose entry number is not the expected one,
// or whose value is not a byte, is skipped. False, with nothing changed, when the lines end early or a
// field is not a whole number.
bool read(const QStringList& lines, BlockArray& werte, Comments& kommentar);

}  // namespace pwmfile
