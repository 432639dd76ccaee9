/*
 * Checks a typed number: it must be all digits, and its value, read with a cap at INT_MAX, must
 * fall within min..max.
 */
#include "macro/MacroFragen.h"

#include "platform/VbText.h"

#include <climits>

namespace macro {

bool zahl_gueltig(const QString& text, int min, int max) {
    if (!plat::AllDigits(text)) return false;
    const int v = zahl_wert(text);
    return v >= min && v <= max;
}

int zahl_wert(const QString& text) { return plat::LeadingDigits(text, INT_MAX); }

}  // namespace macro
