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

QStringList lines(const std::vector<Kept>& kept) {
    plat::RecordWriter w;
    w.item(kHeader).line();
    for (const Kept& k : kept) {
        w.item(k.blockNr).line();
        for (int n = 1; n <= 512; ++n) {
            w.item(k.cv[n]);
            if (n % kPerLine == 0) w.line();
        }
    }
    return w.lines();
}

QStringList lines(const Kept& kept) { return lines(std::vector<Kept>{kept}); }

std::optional<std::vector<Kept>> parse(const QStringList& lines) {
    plat::ItemReader r(lines);
    QString header;
    if (!r.Input(header) || header != kHeader) return std::nullopt;
    std::vector<Kept> all;
    do {
        Kept k;
        if (!byteItem(r, k.blockNr)) return std::nullopt;
        for (int n = 1; n <= 512; ++n)
            if (!byteItem(r, k.cv[n])) return std::nullopt;
        all.push_back(k);
    } while (!r.EndOfFile());
    return all;
}

}  // namespace keptblock
