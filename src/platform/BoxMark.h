#pragma once
// The mark of a number box whose text a command cannot take: the field turns red, its text red on a
// light red ground. The ground is what shows on an empty box, which has no text to colour. The main
// window's CV boxes set it while the user types; boxes that the windows also fill with words of their
// own ("ERR", "-") get it when a command refuses them, and lose it with the next change of their text.
#include "platform/Colors.h"
#include "platform/Controls.h"

namespace plat {

inline constexpr int BoxErrorColor = vbRed;
inline constexpr int BoxNormalColor = vbWindowText;
inline constexpr int BoxErrorBackColor = 0xC8C8FF;  // light red
inline constexpr int BoxNormalBackColor = vbWindowBackground;

void markBox(TextBox& box, bool bad);

// The box's mark goes with the next change of its text; a Change handler the box has keeps running.
void unmarkOnChange(TextBox& box);

enum class Digits { Decimal, Hex };

// No limit on the number of digits: leading zeros are fine ("0007" is 7).
inline constexpr int AnyLength = 0;

// What a number box accepts, the one rule of every window's number boxes: the whole text is a number
// lo..hi of at least one and at most maxDigits digits (leading zeros count) and nothing else (no blank,
// no sign). `out` is set only when it is. Each box differs only in its digits, range and length.
bool WholeNumberIn(const QString& text, Digits digits, int lo, int hi, int& out, int maxDigits = AnyLength);

// The number a command takes from the box; false, and the box marked, when it holds none.
bool takeNumber(TextBox& box, Digits digits, int lo, int hi, int& out, int maxDigits = AnyLength);

}  // namespace plat
