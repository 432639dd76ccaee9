#pragma once
// The CV block a failed write left the decoder without, kept on disk (Conf/lastcvblock.inf) until it is
// written back or a read finds the decoder whole again. The file: a header line, the block number, then
// the 512 values, 16 to a line. Only the format lives here; whether a kept block belongs to a listed type
// is the decoder module's question.
#include "link/BlockArray.h"

#include <QStringList>
#include <optional>

namespace keptblock {

struct Kept {
    int blockNr = 0;  // the flash block it belongs in
    BlockArray cv{};  // elements 1..512
};

// The file's lines.
QStringList lines(const Kept& kept);
// The lines read back: none when the header differs, a number is not a plain byte (0..255; the block
// number as well), a value is missing, or anything follows the last value.
std::optional<Kept> parse(const QStringList& lines);

}  // namespace keptblock
