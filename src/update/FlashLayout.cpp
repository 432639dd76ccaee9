/*
 * Maps the type list's flash-size field to one of the two layouts, and builds the block mark that
 * bootloaders below version 4 need for a 64 KB image.
 */
#include "update/FlashLayout.h"

#include "platform/VbText.h"

namespace flashlayout {

const FlashLayout* listed(const QString& field3) {
    const double kb = plat::Val(field3);
    // Only the two sizes exactly: "32.5" names none.
    if (kb != k32.kb && kb != k64.kb) return nullptr;
    return of_kb(static_cast<int>(kb));
}

std::array<int, 512> old_boot_mark() {
    std::array<int, 512> mark;
    mark.fill(255);
    mark[0] = 2;
    mark[1] = 246;
    mark[2] = 0;
    return mark;
}

}  // namespace flashlayout
