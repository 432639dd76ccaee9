// The number boxes' one parser and the mark of a box a command refuses.
#include "platform/BoxMark.h"

#include "platform/Form.h"

#include <QLineEdit>
#include <gtest/gtest.h>

#include <climits>

using namespace plat;

namespace {

// Every window's box is this parser with its own digits, range and length: the boxes differ in nothing else.
TEST(BoxMark, WholeNumberInTakesTheWholeTextWithinRangeAndLength) {
    constexpr int kAny = AnyLength;
    struct Case {
        QString text;
        Digits digits;
        int lo, hi, maxDigits;
        int value;  // -1: refused
    } cases[] = {
        // decimal, no length limit (CV, LNCV and SUSI boxes)
        {"12", Digits::Decimal, 0, 255, kAny, 12},
        {"0007", Digits::Decimal, 0, 255, kAny, 7},
        {"1", Digits::Decimal, 1, 1024, kAny, 1},
        {"1024", Digits::Decimal, 1, 1024, kAny, 1024},
        {"0", Digits::Decimal, 1, 1024, kAny, -1},
        {"1025", Digits::Decimal, 1, 1024, kAny, -1},
        {"65535", Digits::Decimal, 0, 65535, kAny, 65535},
        {"99999999999999999999", Digits::Decimal, 0, INT_MAX, kAny, -1},
        {"", Digits::Decimal, 0, 255, kAny, -1},
        {"-", Digits::Decimal, 0, 255, kAny, -1},
        {"--", Digits::Decimal, 0, 255, kAny, -1},
        {"-1", Digits::Decimal, 0, 255, kAny, -1},
        {"+1", Digits::Decimal, 0, 255, kAny, -1},
        {" 1", Digits::Decimal, 0, 255, kAny, -1},
        {"1 ", Digits::Decimal, 0, 255, kAny, -1},
        {"12a", Digits::Decimal, 0, 255, kAny, -1},
        {"7.5", Digits::Decimal, 0, 255, kAny, -1},
        {"1E2", Digits::Decimal, 0, 255, kAny, -1},
        {"Err", Digits::Decimal, 0, 255, kAny, -1},
        {QString(QChar(0x0663)), Digits::Decimal, 0, 255, kAny, -1},  // a digit of another script
        // decimal, three digits at most (the block number box)
        {"500", Digits::Decimal, 0, 500, 3, 500},
        {"007", Digits::Decimal, 0, 500, 3, 7},
        {"0500", Digits::Decimal, 0, 500, 3, -1},
        {"0007", Digits::Decimal, 0, 500, 3, -1},
        // hexadecimal, no length limit (the loco-format box)
        {"0FF", Digits::Hex, 0, 0xFF, kAny, 0xFF},
        {"1FF", Digits::Hex, 0, 0xFF, kAny, -1},
        {"0x1F", Digits::Hex, 0, 0xFF, kAny, -1},
        {"FFFFFFFFFFFFFFFFFFFF", Digits::Hex, 0, 0xFF, kAny, -1},
        // hexadecimal, one or two digits (the SUSI bus bytes)
        {"0b", Digits::Hex, 0, 0xFF, 2, 11},
        {"F", Digits::Hex, 0, 0xFF, 2, 15},
        {"ff", Digits::Hex, 0, 0xFF, 2, 255},
        {"00", Digits::Hex, 0, 0xFF, 2, 0},
        {"", Digits::Hex, 0, 0xFF, 2, -1},
        {"100", Digits::Hex, 0, 0xFF, 2, -1},
        {"00F", Digits::Hex, 0, 0xFF, 2, -1},
        {" f", Digits::Hex, 0, 0xFF, 2, -1},
        {"+f", Digits::Hex, 0, 0xFF, 2, -1},
        {"0x", Digits::Hex, 0, 0xFF, 2, -1},
        {"g", Digits::Hex, 0, 0xFF, 2, -1},
        {QString(QChar(0x0663)), Digits::Hex, 0, 0xFF, 2, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " max " + std::to_string(c.maxDigits));
        int out = -1;
        EXPECT_EQ(WholeNumberIn(c.text, c.digits, c.lo, c.hi, out, c.maxDigits), c.value >= 0);
        EXPECT_EQ(out, c.value) << "a refused text leaves the number as it was";
    }
}

// While the user types, the box is the one parser's decimal rule but for the empty box, which counts as
// 0; the mark then is the text's colour alone.
TEST(BoxMark, TheTypingCheckTakesAnEmptyBoxAsZeroAndMarksOnlyTheText) {
    struct Case {
        QString text;
        int lo, hi;
        int value;  // -1: refused
    } cases[] = {
        {"", 0, 255, 0},       {"", 1, 127, -1},      {"007", 1, 127, 7},    {"127", 1, 127, 127},
        {"128", 1, 127, -1},   {"-", 0, 255, -1},     {" 1", 0, 255, -1},    {"1 ", 0, 255, -1},
        {"+1", 0, 255, -1},    {"1e3", 0, 255, -1},   {"12a", 0, 255, -1},   {"99999999999999999999", 0, INT_MAX, -1},
        {QString(QChar(0x0663)), 0, 255, -1},
    };
    Form f;
    TextBox box(&f, "Txt");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " in " + std::to_string(c.lo) + ".." + std::to_string(c.hi));
        int out = -1;
        EXPECT_EQ(TypedNumberIn(c.text, c.lo, c.hi, out), c.value >= 0);
        EXPECT_EQ(out, c.value) << "a refused text leaves the number as it was";
        box.setText(c.text);
        EXPECT_EQ(markTyping(box, c.lo, c.hi), c.value >= 0);
        EXPECT_EQ(box.ForeColor(), c.value >= 0 ? vbBlack : vbRed);
        EXPECT_EQ(box.BackColor(), BoxNormalBackColor) << "typing is not a refused command";
    }
}

// The mark must show on a box without text too: the field turns red, not only its (absent) text.
TEST(BoxMark, ARefusedBoxIsMarkedVisiblyEvenWhenEmptyAndUnmarkedByItsNextChange) {
    Form f;
    TextBox box(&f, "Txt");
    int changes = 0;
    box.Change = [&] { ++changes; };
    unmarkOnChange(box);
    // The colours as the box reports them, and as its edit field paints them.
    const auto ground = [&] { return box.findChild<QLineEdit*>()->palette().color(QPalette::Base); };
    const auto marked = [&] {
        return box.ForeColor() == BoxErrorColor && box.BackColor() == BoxErrorBackColor && ground() == QColor(255, 200, 200);
    };
    const auto unmarked = [&] { return box.ForeColor() == BoxNormalColor && box.BackColor() == BoxNormalBackColor; };
    for (const char* text : {"", "x", "300"}) {
        SCOPED_TRACE(text);
        box.setText(text);
        int n = -1;
        EXPECT_FALSE(takeNumber(box, Digits::Decimal, 0, 255, n));
        EXPECT_EQ(n, -1);
        EXPECT_TRUE(marked());
        const int before = changes;
        box.setText(QString(text) == "" ? "7" : "");
        EXPECT_TRUE(unmarked()) << "the mark goes with the next change";
        EXPECT_EQ(changes, before + 1) << "the box's own Change handler still runs";
    }
    // A box the command takes loses a mark set before.
    box.setText("12");
    markBox(box, true);
    int n = -1;
    EXPECT_TRUE(takeNumber(box, Digits::Decimal, 0, 255, n));
    EXPECT_EQ(n, 12);
    EXPECT_TRUE(unmarked());
}

}  // namespace
