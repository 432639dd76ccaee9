#include "update/KeptCvBlock.h"

#include "platform/TextFile.h"

namespace keptblock {

namespace {

const QString kHeader = QStringLiteral("Korvalin CV-Block");
constexpr int kPerLine = 16;

// A plain byte: one to three digits, at most 255.
bool byteItem(plat::ItemReader& r, int& out) {
    QString item;
    if (!r.Input(item)) return false;
    item = item.trimmed();
    if (item.isEmpty() || item.size() > 3) return false;
    int v = 0;
    for (const QChar c : item) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
        v = v * 10 + (c.unicode() - '0');
    }
    if (v > 255) return false;
    out = v;
    return true;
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
