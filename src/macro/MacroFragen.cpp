#include "macro/MacroFragen.h"

namespace macro {

bool zahl_gueltig(const QString& text, int min, int max) {
    for (const QChar c : text)
        if (c < u'0' || c > u'9') return false;
    const int v = zahl_wert(text);
    return v >= min && v <= max;
}

int zahl_wert(const QString& text) {
    long long v = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9') break;
        v = v * 10 + (c.unicode() - u'0');
        if (v > 2147483647LL) return 2147483647;
    }
    return static_cast<int>(v);
}

}  // namespace macro
