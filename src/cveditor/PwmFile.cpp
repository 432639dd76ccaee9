#include "cveditor/PwmFile.h"

#include "platform/TextFile.h"

#include <cmath>

namespace pwmfile {

QStringList lines(const BlockArray& werte, const Comments& kommentar) {
    plat::PrintWriter w;
    for (int c = 0; c < Curves; ++c) {
        w.item(kommentar[c]).line();
        for (int p = 0; p < Points; ++p) {
            const int k = Points * c + p + 1;
            w.item(k).zone().item(werte[k]).line();
        }
    }
    return w.lines();
}

namespace {

bool wholeNumber(plat::ItemReader& r, double& out) {
    return r.Input(out) && std::isfinite(out) && out == std::trunc(out);
}

}  // namespace

bool read(const QStringList& lines, BlockArray& werte, Comments& kommentar) {
    // Into copies: a file that breaks off halfway must not leave half a file behind.
    BlockArray w = werte;
    Comments k = kommentar;
    plat::ItemReader r(lines);
    for (int c = 0; c < Curves; ++c) {
        if (!r.LineInput(k[c])) return false;
        for (int p = 0; p < Points; ++p) {
            double entry = 0, value = 0;
            if (!wholeNumber(r, entry) || !wholeNumber(r, value)) return false;
            const int expected = Points * c + p + 1;
            // Only bytes: the block write takes nothing else.
            if (entry == expected && value >= 0 && value <= 255) w[expected] = static_cast<int>(value);
        }
    }
    werte = w;
    kommentar = k;
    return true;
}

}  // namespace pwmfile
