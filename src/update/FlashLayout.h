#pragma once
// Where the maker's decoders keep what, for the two flash sizes the type list names: the blocks the
// application fills, the four data blocks that follow it (the CV block first), the CV area an
// application image carries, and the first block of the bootloader area. The block numbers stand here
// only; identification, the update and rescue, the service panel and the flash maker ask for them.
// Pure, so the file formats use it without the message layer.
#include <QString>

#include <array>

struct FlashLayout {
    int kb;      // the flash size, 32 or 64 KB
    int blocks;  // the application fills blocks 0..blocks-1 (BlockAnzahl)
    // Elements 1..4 as CVBlockNr: the CV, loco name, function mapping and curve blocks (element 0 unused).
    std::array<int, 5> dataBlocks;
    int imageCvBase;  // CV n of an application image lies at image address imageCvBase + n
    int bootBlock;    // the first block of the bootloader area

    // The CV block follows the application's blocks, so its number is also their count.
    constexpr int cvBlock() const { return dataBlocks[1]; }
};

namespace flashlayout {

inline constexpr FlashLayout k32{32, 57, {0, 57, 58, 59, 60}, 27135, 62};
inline constexpr FlashLayout k64{64, 117, {0, 117, 118, 119, 120}, 57343, 123};

// The layout of a flash size in KB; none for any other size.
constexpr const FlashLayout* of_kb(int kb) {
    return kb == k32.kb ? &k32 : kb == k64.kb ? &k64 : nullptr;
}

// The layout whose application fills `blocks` blocks; none for any other count.
constexpr const FlashLayout* of_blocks(int blocks) {
    return blocks == k32.blocks ? &k32 : blocks == k64.blocks ? &k64 : nullptr;
}

// The layout an image of `blocks` blocks is built for where the count was checked before or does not
// matter: the 64 KB one for its own count, the 32 KB one for any other.
constexpr const FlashLayout& of_image(int blocks) { return blocks == k64.blocks ? k64 : k32; }

// The type list's flash-size field (field 3 of a record) read: the layout it names, none when it names
// neither size.
const FlashLayout* listed(const QString& field3);

// Bootloaders below version 4 take a 64 KB image only with one block marked first and written again with
// the image's data after the rest. The update does so by this condition; the service panel writes the
// mark on the user's command.
inline constexpr int kOldBootMarkBlock = 62;
constexpr bool needs_old_boot_mark(int blocks, int bootVersion) { return blocks == k64.blocks && bootVersion < 4; }
// The mark: 2, 246, 0, the rest 255.
std::array<int, 512> old_boot_mark();

}  // namespace flashlayout
