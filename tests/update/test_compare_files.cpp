// The service panel's CV listing parser, the values by CV number it fills, and the CV comparison lines.
#include "update/CompareFiles.h"

#include <gtest/gtest.h>

namespace cf = comparefiles;

namespace {

TEST(CvListingParser, SplitsTokensAndReadsNumbers) {
    const struct {
        const char* line;
        double cv, value;
    } cases[] = {
        {"CV17 0x1F", 17, 31},
        {"CV17 31", 17, 31},
        {"CV17 31 / a comment 0x99", 17, 31},
        {"CV17\t\t31", 17, 31},
        {"  CV8   162  ", 8, 162},
        {"CV1 0xFFFF", 1, -1},           // four hex digits are a 16-bit value
        {"CV1 0x8000", 1, -32768},
        {"CV1 0X1F", 1, 0},              // only a lower-case x marks hex
        {"CV1 1x", 1, 0},                // nothing after the x
        {"CV1 0x12345", 1, 0x12345},     // too long for 16 bits: left for the caller to refuse
        {"CV12/34 5", 12, 0},            // "/" ends the line inside a token
        {"/ only a comment", 0, 0},
        {"   ", 0, 0},
        {"XY", 0, 0},
        {"CVabc 7", 0, 7},
        {"CV3 4 a b c d e f g h i j k l", 3, 4},  // tokens after the tenth ignored
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        double cv = -99, value = -99;
        ASSERT_TRUE(cf::parser(c.line, cv, value));
        EXPECT_EQ(cv, c.cv);
        EXPECT_EQ(value, c.value);
    }
    double cv = -99, value = -99;
    EXPECT_FALSE(cf::parser("", cv, value));
    EXPECT_EQ(cv, -99);
    EXPECT_EQ(value, -99);
}

TEST(CvListing, StoresByCvNumberAndSkipsWhatDoesNotFit) {
    cf::CvValues values{};
    values[9] = 77;  // kept from an earlier listing
    cf::read_cv_listing({"CV1 5", "CV2 0x10", "CV1 6", "CV5000 1", "CV5001 2", "CV-1 3", "CV4 70000",
                         "CV4 0x12345", "CV3 -32768", "CV99999999999 1", "", "/ comment"},
                        values);
    EXPECT_EQ(values[1], 6);  // a CV named twice keeps its last value
    EXPECT_EQ(values[2], 16);
    EXPECT_EQ(values[3], -32768);
    EXPECT_EQ(values[4], 0);  // values outside 16 bits are skipped
    EXPECT_EQ(values[5000], 1);
    EXPECT_EQ(values[9], 77);
    EXPECT_EQ(values[0], 0);  // the comment line reads as CV 0 = 0
}

TEST(CvListing, ComparisonLinesPutEachValueBesideTheReadOut) {
    cf::CvValues values{};
    values[1] = 5;
    values[512] = -3;
    std::array<int, 65537> readOut{};
    readOut[29184] = 7;
    readOut[29183 + 512] = 255;
    const QStringList lines = cf::compare_cv_lines(values, readOut);
    ASSERT_EQ(lines.size(), 512);
    EXPECT_EQ(lines[0], " 1  =  5    7 ");
    EXPECT_EQ(lines[1], " 2  =  0    0 ");
    EXPECT_EQ(lines[511], " 512  = -3    255 ");
}

}  // namespace
