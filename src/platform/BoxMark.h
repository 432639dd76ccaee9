#pragma once
// The mark of a number box whose text a command cannot take: the field turns red, its text red on a
// light red ground. The ground is what shows on an empty box, which has no text to colour. The main
// window's CV boxes set it while the user types (the CV editor and the macro dialogs mark only the text
// then: markTyping); boxes that the windows also fill with words of their
// own ("ERR", "-") get it when a command refuses them, and lose it with the next change of their text.
#include "platform/Colors.h"
#include "platform/Controls.h"
#include "platform/VbText.h"

namespace plat {

inline constexpr int BoxErrorColor = vbRed;
inline constexpr int BoxNormalColor = vbWindowText;
inline constexpr int BoxErrorBackColor = 0xC8C8FF;  // light red
inline constexpr int BoxNormalBackColor = vbWindowBackground;

void markBox(TextBox& box, bool bad);

// The box's mark goes with the next change of its text; a Change handler the box has keeps running.
void unmarkOnChange(TextBox& box);

// The number a command takes from the box (WholeNumberIn: each box differs only in its digits, range and
// length); false, and the box marked, when it holds none.
bool takeNumber(TextBox& box, Digits digits, int lo, int hi, int& out, int maxDigits = AnyLength);

// The check of a number box while the user types (the CV editor's CV boxes, the macro dialogs' boxes):
// the one parser's decimal rule, except that an empty box counts as 0, as it does when the window takes
// the value. `out` is set only when the text passes.
bool TypedNumberIn(const QString& text, int lo, int hi, int& out);
// The mark while typing: the text red when it does not pass, black when it does. Only the text, so the
// user sees it at once without the box looking refused. Gives `ok`.
bool markTyping(TextBox& box, bool ok);
// The same for the box's own text checked by TypedNumberIn.
bool markTyping(TextBox& box, int lo, int hi);

// The character check of the main window's and the sound window's number boxes, run from their Change:
// at the first character that is no digit the box turns red and shows "--". False then, and the caller
// skips its range check. An empty box passes.
bool digitsOnly(TextBox& box);

}  // namespace plat
