#pragma once
// The CV blocks failed writes left decoders without, kept on disk (Conf/lastcvblock.inf), one per decoder,
// until each is written back or a read finds its decoder whole again. The file: a header line, then per
// kept block its block number and its 512 values, 16 to a line; a file of one block is the earlier form.
// Only the format lives here; whether a kept block belongs to a listed type is the decoder module's
// question.
#include "link/BlockArray.h"

#include <QStringList>
#include <optional>
#include <vector>

namespace keptblock {

struct Kept {
    int blockNr = 0;  // the flash block it belongs in
    BlockArray cv{};  // elements 1..512
    bool operator==(const Kept&) const = default;
};

// The file's lines.
QStringList lines(const std::vector<Kept>& kept);
QStringList lines(const Kept& kept);
// The lines read back, at least one block: none when the header differs, a number is not a plain byte
// (0..255; the block number as well), a block's value is missing, or anything follows the last block.
std::optional<std::vector<Kept>> parse(const QStringList& lines);

}  // namespace keptblock
