// The texts of an identified decoder, made from its CV image alone: no window, no tester.
#include "update/DecoderInfo.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Each case starts from an all-zero image and sets only its listed CVs. The serial reads CVs 268
// down to 265 as two hex digits each: 0, 18, 171, 5 give "0012AB05". The date counts seconds from
// 01.01.2000 in CVs 269 to 272, lowest first: 0x01517F is 86399 s, which is 23:59:59 of the first
// day, and 0x015180 is 86400 s, the next midnight, shown without a time. Any of those CVs outside
// 0..255 empties the date.
TEST(DecoderInfo, TypeSerialNumberAndDateTexts) {
    struct Case {
        std::vector<std::pair<int, int>> cvs;
        QString typ, serial, date;
    } cases[] = {
        {{{8, 162}, {261, 1}, {262, 2}, {263, 35}}, "Velk  1023", "00000000", "01.01.2000"},
        {{{8, 85}, {264, 1}, {263, 23}, {262, 45}}, "Brasselhof  12345", "00000000", "01.01.2000"},
        {{{8, 99}, {268, 0}, {267, 18}, {266, 171}, {265, 5}}, "", "0012AB05", "01.01.2000"},
        {{{269, 0x7F}, {270, 0x51}, {271, 0x01}}, "", "00000000", "01.01.2000 23:59:59"},
        {{{270, 0x51}, {271, 0x01}, {269, 0x80}}, "", "00000000", "02.01.2000"},
        {{{269, 255}, {270, 255}, {271, 255}, {272, 255}}, "", "00000000", "07.02.2136 06:28:15"},
        {{{272, 256}}, "", "00000000", ""},
        {{{269, -1}}, "", "00000000", ""},
    };
    for (const auto& c : cases) {
        BlockArray cv{};
        // Only the listed CVs are set; the value-initialised array keeps every other CV at zero.
        for (const auto& [n, v] : c.cvs) cv[n] = v;
        EXPECT_EQ(decoderinfo::article_text(cv), c.typ);
        EXPECT_EQ(decoderinfo::serial_text(cv), c.serial);
        EXPECT_EQ(decoderinfo::production_date_text(cv), c.date);
    }
}

}  // namespace
