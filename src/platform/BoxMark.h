#pragma once
// The mark of a number box whose text a command cannot take: the text turns red, only the text colour
// changes. The main window's CV boxes set it while the user types; boxes that the windows also fill
// with words of their own ("ERR", "-") get it when a command refuses them, and lose it with the next
// change of their text.
#include "platform/Colors.h"
#include "platform/Controls.h"

namespace plat {

inline constexpr int BoxErrorColor = vbRed;
inline constexpr int BoxNormalColor = vbWindowText;

void markBox(TextBox& box, bool bad);

// The box's mark goes with the next change of its text; a Change handler the box has keeps running.
void unmarkOnChange(TextBox& box);

enum class Digits { Decimal, Hex };

// The whole text as a number lo..hi: at least one digit and nothing else (no blank, no sign).
bool WholeNumberIn(const QString& text, Digits digits, int lo, int hi, int& out);

// The number a command takes from the box; false, and the box marked, when it holds none in lo..hi.
bool takeNumber(TextBox& box, Digits digits, int lo, int hi, int& out);

}  // namespace plat
