#pragma once
// The CV blocks kept while their decoders hold none (Conf/lastcvblock.inf; its format: KeptCvBlock): one
// per decoder (its type and serial number, CV261..CV268), kept when a write of the CV block leaves the
// decoder without it, offered back, and dropped when a write of it succeeds or a read of the CV block finds
// that decoder again. The file is read entry by entry: a damaged entry costs only itself, and is dropped
// from the file only with a box that says so; a file that cannot be read at all is never replaced.
#include "link/BlockArray.h"
#include "update/KeptCvBlock.h"

#include <QString>
#include <optional>
#include <utility>
#include <vector>

class Decoder;
class Program;

class KeptCvStore {
public:
    KeptCvStore(Program& prg, Decoder& dec);

    static inline const QString File = QStringLiteral("Conf/lastcvblock.inf");
    // Anything far larger than a file of a few hundred kept blocks is not this file.
    static constexpr qint64 MaxFileBytes = 1024 * 1024;

    struct Block {
        int blockNr = 0;
        BlockArray cv{};
        int record = 0;  // the type it names, in DecTab
    };
    // The kept blocks that read whole, name a listed type and lie where that type's CV block lies; the
    // newest first.
    std::vector<Block> blocks();
    // Whether one of blocks() belongs to the decoder that CV261..CV268 of cv name.
    bool holds(const BlockArray& cv);
    // The block a failed write left the decoder without, beside the other decoders' blocks, in place of an
    // older one of the same decoder. When it cannot be kept, the file stays as it was (an older block of
    // this decoder goes if it can) and a box names the decoder whose values are not saved.
    bool keep(const BlockArray& cv, int blockNr);
    // The decoder's kept block goes once it holds a CV block of its type and serial number; the others stay.
    void forget(const BlockArray& cv, int blockNr);

private:
    // The file as it stands; a missing file holds nothing. None when it is there but nothing of it can be
    // read (a folder in its place, past MaxFileBytes, another header).
    std::optional<keptblock::Read> read();
    // The file with these blocks, or no file for none. The lines of `from` that did not read go with it,
    // and a box says which.
    bool write(const keptblock::Read& from, const std::vector<keptblock::Kept>& kept);
    QString path() const;

    Program& prg_;
    Decoder& dec_;
};
