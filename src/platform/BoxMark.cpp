/*
 * Colours number boxes that hold text a command cannot take, reads checked numbers from them and
 * checks typed text, sharing WholeNumberIn as the one number rule; unmarkOnChange must be set up
 * once per box for the mark to clear itself.
 */
#include "platform/BoxMark.h"

#include <utility>

namespace plat {

void markBox(TextBox& box, bool bad) {
    box.setForeColor(bad ? BoxErrorColor : BoxNormalColor);
    box.setBackColor(bad ? BoxErrorBackColor : BoxNormalBackColor);
}

void unmarkOnChange(TextBox& box) {
    // The old Change handler is moved into the new one, so it keeps running after the mark is
    // cleared.
    box.Change = [&box, before = std::move(box.Change)] {
        markBox(box, false);
        if (before) before();
    };
}

bool takeNumber(TextBox& box, Digits digits, int lo, int hi, int& out, int maxDigits) {
    const bool ok = WholeNumberIn(box.Text(), digits, lo, hi, out, maxDigits);
    markBox(box, !ok);
    return ok;
}

bool TypedNumberIn(const QString& text, int lo, int hi, int& out) {
    int v = 0;
    // Empty text leaves v at 0, so with lo = 1 an empty box fails the range check below.
    if (!text.isEmpty() && !WholeNumberIn(text, Digits::Decimal, lo, hi, v)) return false;
    if (v < lo || v > hi) return false;
    out = v;
    return true;
}

bool markTyping(TextBox& box, bool ok) {
    box.setForeColor(ok ? vbBlack : vbRed);
    return ok;
}

bool markTyping(TextBox& box, int lo, int hi) {
    int v = 0;
    return markTyping(box, TypedNumberIn(box.Text(), lo, hi, v));
}

bool digitsOnly(TextBox& box) {
    if (AllDigits(box.Text())) return true;
    markBox(box, true);
    box.setText(QStringLiteral("--"));  // runs the box's check again, which stops here: "--" is no change
    return false;
}

}  // namespace plat
