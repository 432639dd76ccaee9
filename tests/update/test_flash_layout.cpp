// The two flash sizes' layout and the type list's flash-size field.
#include "update/FlashLayout.h"

#include <gtest/gtest.h>

namespace {

// Identification, the rescue and the update's size check all read the field here: a field that names
// a size for one of them names it for all.
TEST(FlashLayout, TheTypeListFieldNamesASizeOnlyByExactly32Or64) {
    struct Case {
        const char* field;
        int kb;  // 0: none
    } cases[] = {
        {"32", 32}, {"64", 64}, {" 64", 64}, {"64.0", 64}, {"64abc", 64}, {"", 0},    {"0", 0},
        {"48", 0},  {"32.5", 0}, {"-32", 0}, {"128", 0},   {"KB64", 0},   {"1e99", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        const FlashLayout* layout = flashlayout::listed(c.field);
        EXPECT_EQ(layout ? layout->kb : 0, c.kb);
    }
}

// What the program writes into a block or reads from an image must lie where the size puts it: the data
// blocks right after the application, the bootloader area after them, everything inside the flash.
TEST(FlashLayout, EachSizesBlocksLieInOrderInsideItsFlash) {
    for (const FlashLayout& l : {flashlayout::k32, flashlayout::k64}) {
        SCOPED_TRACE(l.kb);
        EXPECT_EQ(flashlayout::of_kb(l.kb), flashlayout::of_blocks(l.blocks));
        EXPECT_EQ(&flashlayout::of_image(l.blocks), flashlayout::of_kb(l.kb));
        EXPECT_EQ(l.cvBlock(), l.blocks) << "the CV block follows the application";
        for (int k = 2; k <= 4; ++k) EXPECT_EQ(l.dataBlocks[k], l.dataBlocks[k - 1] + 1);
        EXPECT_GT(l.bootBlock, l.dataBlocks[4]);
        EXPECT_LE((l.bootBlock + 2) * 512, l.kb * 1024) << "the bootloader area is inside the flash";
        EXPECT_GE(l.imageCvBase, 0);
        EXPECT_LE(l.imageCvBase + 512, l.blocks * 512) << "an image's CV area is inside its application";
    }
    EXPECT_EQ(flashlayout::of_kb(48), nullptr);
    EXPECT_EQ(flashlayout::of_blocks(118), nullptr);
    EXPECT_EQ(&flashlayout::of_image(0), &flashlayout::k32);
}

}  // namespace
