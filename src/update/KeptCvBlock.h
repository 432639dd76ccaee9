#pragma once
// The CV blocks failed writes left decoders without, kept on disk (Conf/lastcvblock.inf), one per decoder,
// until each is written back or a read finds its decoder whole again. The file: a header line, then per
// kept block a line with its block number and 32 lines of its 512 values, 16 to a line; a file of one
// block is the earlier form. Only the format lives here (the rules of keeping: KeptCvStore).
#include "link/BlockArray.h"

#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace keptblock {

struct Kept {
    int blockNr = 0;  // the flash block it belongs in
    BlockArray cv{};  // elements 1..512
    bool operator==(const Kept&) const = default;
};

// The file read entry by entry: a damaged entry costs only its own lines.
struct Read {
    std::vector<Kept> kept;  // the entries that read whole, in file order
    // The lines (1-based, first and last) that belong to no whole entry: an entry cut short, a number that
    // is not a plain byte (0..255), a line too many or too few values, a stray line. Blank lines hold
    // nothing and count as none.
    std::vector<std::pair<int, int>> damaged;
    bool operator==(const Read&) const = default;
};

// The file's lines.
QStringList lines(const std::vector<Kept>& kept);
QStringList lines(const Kept& kept);
// The lines read back; none when the first line is not the header (then nothing of it is this file's). An
// empty file holds no block.
std::optional<Read> parse(const QStringList& lines);

}  // namespace keptblock
