/*
 * Tests the conversions between numbers and text. Val and ParseLeadingNumber read the number at
 * the start of a text; HexVal and LeadingDigits are narrower parses. The rounding functions CInt,
 * CLng, RoundHalfEven and Round also have checked forms. Str, PlainDecimal, Format and the hex
 * printers turn numbers into text, and DateText and DateTimeText do the same for dates. The rules
 * pinned down are ties to the even neighbour, saturation instead of overflow, a dot in Str and Val
 * against a comma in Format, and date text that does not follow the locale.
 */
#include "platform/VbText.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <tuple>

using namespace plat;

namespace {

struct ValCase {
    const char* text;
    double value;
    bool found;
};

// ParseLeadingNumber reports whether any digit was found and writes 0 when none was, since every
// case with found false expects 0 in place of the starting -99. Space, tab and LF are skipped even
// inside the number, but CR stops it. E or D starts an exponent, and an incomplete one is ignored,
// so "1E+" is 1. In &H numbers, the cases read up to four digits as 16-bit signed and up to eight
// as 32-bit signed: &HFFFF is -1, but &H10000 is 65536.
TEST(VbTextVal, LeadingNumberTable) {
    const ValCase cases[] = {
        {" 12abc", 12, true},
        {"COM3", 0, false},
        {"2.5", 2.5, true},
        {"", 0, false},
        {"--", 0, false},
        {"-", 0, false},
        {".", 0, false},
        {"0", 0, true},
        {"-7", -7, true},
        {"+7", 7, true},
        {"--5", 0, false},
        {".5", 0.5, true},
        {"5.", 5, true},
        {"1.2.3", 1.2, true},
        {"3,5", 3, true},       // the comma is no decimal separator
        {"1 2 3", 123, true},   // blanks inside are dropped
        {"- 5", -5, true},
        {"\t\n 42", 42, true},
        {"12\r34", 12, true},   // a CR is not a blank
        {"1E3", 1000, true},
        {"1.5e-2", 0.015, true},
        {"2D2", 200, true},
        {"1E", 1, true},
        {"1E+", 1, true},
        {"1Ex", 1, true},
        {"007", 7, true},
        {"0.0001", 0.0001, true},
        {"&HFF", 255, true},
        {"&hff", 255, true},
        {"&H7FFF", 32767, true},
        {"&HFFFF", -1, true},          // 16-bit two's complement
        {"&H10000", 65536, true},
        {"&HFFFFFFFF", -1, true},      // 32-bit two's complement
        {"&H1FFFFFFFF", 8589934591.0, true},
        {"&H", 0, false},
        {"&HG", 0, false},
        {"12ä", 12, true},
        {"ä12", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        double v = -99;
        EXPECT_EQ(ParseLeadingNumber(QString::fromUtf8(c.text), v), c.found);
        EXPECT_DOUBLE_EQ(v, c.value);
        EXPECT_DOUBLE_EQ(Val(QString::fromUtf8(c.text)), c.value);
    }
}

// Overflow saturates at plus or minus the largest double, and underflow gives 0, so no infinity
// comes out of Val. An embedded NUL ends the number, so "5\0 7" is 5.
TEST(VbTextVal, HostileTextsStayFinite) {
    EXPECT_EQ(Val("1E999999999999999999999"), std::numeric_limits<double>::max());
    EXPECT_EQ(Val("-1E400"), -std::numeric_limits<double>::max());
    EXPECT_EQ(Val("1E-400"), 0.0);
    EXPECT_EQ(Val("0.000001E-400"), 0.0);
    EXPECT_EQ(Val("0E99999"), 0.0);
    EXPECT_EQ(Val("&H" + QString(400, u'F')), std::numeric_limits<double>::max());
    EXPECT_EQ(Val(QString(400, u'9')), std::numeric_limits<double>::max());
    EXPECT_EQ(Val("0." + QString(400, u'0') + "1"), 0.0);
    EXPECT_DOUBLE_EQ(Val("1" + QString(300, u'0')), 1e300);
    const QString nul = QString::fromLatin1("5\0" "7", 3);
    EXPECT_EQ(Val(nul), 5);
}

TEST(VbTextVal, HexValTakesLeadingHexDigits) {
    // HexVal skips leading blanks and stops at the first non-hex character; no digit at all gives
    // 0. Longer inputs saturate at 0xFFFFFFFF.
    const std::pair<const char*, long> cases[] = {
        {"ff", 255}, {" 1A", 26}, {"0C", 12}, {"12G4", 0x12}, {"", 0}, {"xyz", 0}, {"FFFF", 65535},
        {"123456789ABC", 0xFFFFFFFFL},
    };
    for (const auto& [text, value] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(HexVal(text), value);
    }
}

// Leading digits saturated at the caller's cap. (The number a box's command takes: test_boxmark.)
TEST(VbTextBoxes, LeadingDigitsSaturateAtTheCallersCap) {
    // Digits count only from the very first character, so a sign or a blank gives 0. The value
    // stops at the cap, so "300" with cap 255 gives 255, and 20 digits cannot overflow.
    const std::tuple<const char*, int, int> digits[] = {
        {"12ab", 255, 12},   {"0511", 1000000, 511}, {"", 255, 0},      {"-5", 255, 0},    {" 7", 255, 0},
        {"300", 255, 255},   {"255", 255, 255},      {"2147483648", INT_MAX, INT_MAX},
        {"99999999999999999999", 1000000, 1000000},
    };
    for (const auto& [text, cap, value] : digits) {
        SCOPED_TRACE(text);
        EXPECT_EQ(LeadingDigits(text, cap), value);
    }
}

// Exact halves go to the even neighbour, and everything else to the nearest integer. All five
// forms agree inside the 16-bit range, and the checked ones return true and write the result.
TEST(VbTextRound, HalvesGoToEvenNeighbour) {
    const std::pair<double, int> cases[] = {
        {2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {0.5, 0}, {1.5, 2}, {-0.5, 0},
        {2.4999, 2}, {2.5001, 3}, {-2.6, -3}, {32767.4, 32767}, {-32768.5, -32768}, {0, 0},
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in);
        EXPECT_EQ(CInt(in), out);
        EXPECT_EQ(CLng(in), out);
        EXPECT_EQ(RoundHalfEven(in), out);
        int16_t v = 1234;
        EXPECT_TRUE(CIntChecked(in, v));
        EXPECT_EQ(v, out);
        int32_t l = 1234;
        EXPECT_TRUE(CLngChecked(in, l));
        EXPECT_EQ(l, out);
    }
}

TEST(VbTextRound, OutOfRangeIsReportedOrClamped) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // 32767.5 rounds to the even 32768: out of range.
    for (double v : {32767.5, 32768.0, -32769.0, -32768.6, 1e300, nan, inf, -inf}) {
        SCOPED_TRACE(v);
        int16_t out = 77;
        // On failure a checked conversion leaves its output untouched; NaN and infinities fail
        // like values out of range.
        EXPECT_FALSE(CIntChecked(v, out));
        EXPECT_EQ(out, 77);
    }
    // The unchecked forms clamp to their type's limits, and NaN gives 0.
    EXPECT_EQ(CInt(40000), 32767);
    EXPECT_EQ(CInt(-40000), -32768);
    EXPECT_EQ(CInt(nan), 0);
    int32_t l = 5;
    // 2147483647.5 rounds to the even 2147483648, which is out of range. -2147483648.0 is exactly
    // the lower limit and passes.
    EXPECT_FALSE(CLngChecked(2147483647.5, l));
    EXPECT_FALSE(CLngChecked(-2147483649.0, l));
    EXPECT_TRUE(CLngChecked(-2147483648.0, l));
    EXPECT_EQ(l, INT32_MIN);
    EXPECT_EQ(CLng(1e12), 2147483647L);
    EXPECT_EQ(CLng(-1e12), -2147483648L);
    EXPECT_EQ(RoundHalfEven(1e30), std::numeric_limits<int>::max());
    EXPECT_EQ(RoundHalfEven(-inf), std::numeric_limits<int>::min());
    EXPECT_EQ(RoundHalfEven(nan), 0);
}

TEST(VbTextRound, RoundToDecimals) {
    const std::tuple<double, int, double> cases[] = {
        {1.25, 1, 1.2}, {1.35, 1, 1.4}, {0.125, 2, 0.12}, {2.0, 1, 2.0}, {-1.25, 1, -1.2},
        {1.23456, 3, 1.235}, {7.0 * 0.2, 1, 1.4}, {1e300, 2, 1e300}, {-0.04, 1, 0.0},
    };
    for (const auto& [v, d, r] : cases) {
        SCOPED_TRACE(v);
        EXPECT_DOUBLE_EQ(Round(v, d), r);
    }
    // -0.04 rounds to 0 with the sign bit cleared, so it never prints as a negative zero.
    EXPECT_FALSE(std::signbit(Round(-0.04, 1)));
}

TEST(VbTextFormat, StrIsSignedBlankDecimal) {
    const std::pair<double, const char*> cases[] = {
        {5, " 5"}, {-5, "-5"}, {0, " 0"}, {-0.0, " 0"}, {0.5, " .5"}, {-0.25, "-.25"}, {1.5, " 1.5"},
        {57, " 57"}, {32767, " 32767"}, {-32768, "-32768"}, {0.1 + 0.2, " .3"}, {1.0 / 3, " .333333333333333"},
        {2.0 / 3, " .666666666666667"}, {123456789012345.0, " 123456789012345"}, {1e15, " 1E+15"},
        {1.5e20, " 1.5E+20"}, {0.0001, " .0001"}, {0.00001, " 1E-05"}, {-2.5e-7, "-2.5E-07"},
        {100, " 100"}, {3.25, " 3.25"},
    };
    for (const auto& [v, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Str(v), QString::fromLatin1(text));
        EXPECT_EQ(PlainDecimal(v), QString::fromLatin1(text).trimmed());
    }
}

TEST(VbTextFormat, StrReadsBackThroughVal) {
    for (double v : {0.0, 1.0, -1.0, 0.5, -0.125, 3.14159, 1e-7, -2.5e20, 65535.0, 1.0 / 7}) {
        SCOPED_TRACE(v);
        // Because of the 15-digit cut, the round trip is checked only to a relative error of
        // 1e-14.
        EXPECT_NEAR(Val(Str(v)), v, std::fabs(v) * 1e-14);
    }
}

// Format uses a comma and keeps the leading zero ("0,5"). The second argument gives the number of
// decimals, and -1 means no fixed count. Trailing zeros are dropped, so 2.0 gives "2". -0.04 at
// one decimal prints "0" with no sign, and very small values still use the E form.
TEST(VbTextFormat, SystemNumberFormatUsesGermanComma) {
    const std::tuple<double, int, const char*> cases[] = {
        {2.0, 1, "2"}, {7 * 0.2, 1, "1,4"}, {1.45, 1, "1,4"}, {0.5, -1, "0,5"}, {-3.25, -1, "-3,25"},
        {12.3456, 3, "12,346"}, {0.04, 1, "0"}, {-0.04, 1, "0"}, {1234567.0, -1, "1234567"},
        {1.0 / 3, -1, "0,333333333333333"}, {0.00001, -1, "1E-05"},
    };
    for (const auto& [v, d, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Format(v, d), QString::fromLatin1(text));
    }
}

TEST(VbTextHex, UpperCaseAndPadding) {
    const std::pair<int, const char*> pad2[] = {
        {0, "00"}, {5, "05"}, {10, "0A"}, {255, "FF"}, {256, "100"}, {0xABCD, "ABCD"}, {-1, "FFFF"},
        {-32768, "8000"},
    };
    // hex_pad2 writes at least two digits and never truncates. Negatives appear as 16-bit two's
    // complement, so -1 gives FFFF.
    for (const auto& [v, text] : pad2) {
        SCOPED_TRACE(text);
        EXPECT_EQ(hex_pad2(v), QString::fromLatin1(text));
    }
    const std::tuple<int, int, const char*> pad[] = {
        {0, 4, "0000"}, {0x1F, 4, "001F"}, {0x12345, 4, "12345"}, {10, 0, "A"}, {10, -3, "A"}, {-1, 2, "FFFFFFFF"},
    };
    // hex_pad pads to the given width and never truncates. A width of 0 or less means no padding.
    // Negatives appear as 32-bit, so -1 gives FFFFFFFF.
    for (const auto& [v, w, text] : pad) {
        SCOPED_TRACE(text);
        EXPECT_EQ(hex_pad(v, w), QString::fromLatin1(text));
    }
    EXPECT_EQ(Hex(0), "0");
    EXPECT_EQ(Hex(48879), "BEEF");
    EXPECT_EQ(Hex(-1), "FFFFFFFF");
    EXPECT_EQ(Hex(-2147483648L), "80000000");
}

TEST(VbTextDate, DateTimeTextsWhateverTheLocale) {
    // The production date of a decoder: 1 January 2000 plus the seconds it keeps.
    const QDateTime epoch(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC);
    const struct {
        QDateTime t;
        const char* text;
    } cases[] = {
        {epoch, "01.01.2000"},                                     // midnight: the date alone
        {epoch.addSecs(1), "01.01.2000 00:00:01"},
        {epoch.addSecs(86399), "01.01.2000 23:59:59"},
        {epoch.addSecs(86400), "02.01.2000"},
        {epoch.addSecs(0x12345678), "04.09.2009 22:51:36"},
        {epoch.addSecs(0xFFFFFFFFLL), "07.02.2136 06:28:15"},      // the largest the four bytes hold
        {QDateTime(QDate(2026, 12, 3), QTime(9, 5, 7)), "03.12.2026 09:05:07"},
        {QDateTime(QDate(987, 6, 5), QTime(12, 0)), "05.06.0987 12:00:00"},
        {QDateTime(), ""},
    };
    // The default locale is saved and restored after the loop, so later tests see the original
    // one. A failed EXPECT does not skip the restore.
    const QLocale keep;
    // Among the locales tried are ones whose own digits are not ASCII. The expected texts must
    // still come out in ASCII digits with dots, in day, month, four-digit year order.
    for (const char* locale : {"C", "de_DE", "en_US", "ar_EG", "fa_IR"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
        for (const auto& c : cases) EXPECT_EQ(DateTimeText(c.t), QString::fromLatin1(c.text)) << locale;
        EXPECT_EQ(DateText(QDate(2026, 1, 2)), "02.01.2026") << locale;
    }
    QLocale::setDefault(keep);
    EXPECT_EQ(DateText(QDate()), "");
    // February 30 is not a valid date, so the text is empty, as it is for a null date.
    EXPECT_EQ(DateTimeText(QDate(2026, 2, 30), QTime(1, 0)), "");
}

}  // namespace
