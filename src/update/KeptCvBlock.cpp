#include "update/KeptCvBlock.h"

#include "platform/TextFile.h"
#include "platform/VbText.h"

namespace keptblock {

namespace {

const QString kHeader = QStringLiteral("Korvalin CV-Block");
constexpr int kPerLine = 16;
constexpr int kValueLines = 512 / kPerLine;

// The items of one line, each a plain byte (one to three digits, at most 255); none when one is not.
std::optional<std::vector<int>> bytesOf(const QString& line) {
    plat::ItemReader r(QStringList{line});
    std::vector<int> bytes;
    QString item;
    while (r.Input(item)) {
        int v = 0;
        if (!plat::WholeNumberIn(item.trimmed(), plat::Digits::Decimal, 0, 255, v, 3)) return std::nullopt;
        bytes.push_back(v);
    }
    return bytes;
}

bool isHeader(const QString& line) {
    plat::ItemReader r(QStringList{line});
    QString item;
    return r.Input(item) && item == kHeader && r.EndOfFile();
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

std::optional<Read> parse(const QStringList& lines) {
    // The lines that hold anything, with their numbers for the words about a damaged part.
    std::vector<int> number;
    for (int n = 0; n < lines.size(); ++n)
        if (!lines[n].trimmed().isEmpty()) number.push_back(n + 1);
    Read read;
    if (number.empty()) return read;
    if (!isHeader(lines[number[0] - 1])) return std::nullopt;

    const std::size_t count = number.size();
    std::vector<std::optional<std::vector<int>>> items(count);
    for (std::size_t i = 1; i < count; ++i) items[i] = bytesOf(lines[number[i] - 1]);
    const auto holds = [&](std::size_t i, std::size_t n) { return i < count && items[i] && items[i]->size() == n; };

    std::size_t i = 1;
    while (i < count) {
        if (holds(i, 1)) {
            Kept k;
            k.blockNr = items[i]->front();
            std::size_t row = 0;
            while (row < kValueLines && holds(i + 1 + row, kPerLine)) {
                for (int c = 0; c < kPerLine; ++c) k.cv[int(row) * kPerLine + c + 1] = (*items[i + 1 + row])[c];
                ++row;
            }
            if (row == kValueLines) {
                read.kept.push_back(k);
                i += 1 + kValueLines;
                continue;
            }
        }
        // Not a whole entry: its lines up to the next line that may start one (a block number alone) are
        // lost, and the reading goes on there.
        std::size_t next = i + 1;
        while (next < count && !holds(next, 1)) ++next;
        if (!read.damaged.empty() && read.damaged.back().second == number[i - 1])
            read.damaged.back().second = number[next - 1];
        else
            read.damaged.emplace_back(number[i], number[next - 1]);
        i = next;
    }
    return read;
}

}  // namespace keptblock
