#include "update/KeptCvBlock.h"

#include "platform/BoxMark.h"
#include "platform/TextFile.h"

namespace keptblock {

namespace {

const QString kHeader = QStringLiteral("Korvalin CV-Block");
constexpr int kPerLine = 16;

// A plain byte: one to three digits, at most 255.
bool byteItem(plat::ItemReader& r, int& out) {
    QString item;
    if (!r.Input(item)) return false;
    return plat::WholeNumberIn(item.trimmed(), plat::Digits::Decimal, 0, 255, out, 3);
}

}  // namespace

QStringList lines(const Kept& kept) {
    plat::RecordWriter w;
    w.item(kHeader).line();
    w.item(kept.blockNr).line();
    for (int n = 1; n <= 512; ++n) {
        w.item(kept.cv[n]);
        if (n % kPerLine == 0) w.line();
    }
    return w.lines();
}

std::optional<Kept> parse(const QStringList& lines) {
    plat::ItemReader r(lines);
    QString header;
    if (!r.Input(header) || header != kHeader) return std::nullopt;
    Kept k;
    if (!byteItem(r, k.blockNr)) return std::nullopt;
    for (int n = 1; n <= 512; ++n)
        if (!byteItem(r, k.cv[n])) return std::nullopt;
    if (!r.EndOfFile()) return std::nullopt;
    return k;
}

}  // namespace keptblock
