// The CV editor's box values and its CV file format, without the window.
#include "cveditor/CvEditorFile.h"
#include "cveditor/CvValues.h"

#include "platform/TextFile.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The range box_ok accepts depends on the CV: CV1 takes 1 to 127, CV17 takes 128 to 10239 or a
// lone "-", and CV3 takes 0 to 255 and an empty box.
TEST(CvValues, BoxCheckByRangeAndCharacters) {
    struct Case {
        int cv;
        QString text;
        bool ok;
    } cases[] = {
        {1, "", false}, {1, "0", false}, {1, "1", true}, {1, "007", true}, {1, "127", true}, {1, "128", false},
        {17, "-", true}, {17, "127", false}, {17, "128", true}, {17, "10239", true}, {17, "10240", false},
        {17, "", false}, {18, "-", false},
        {115, "4", true}, {115, "5", false},
        {116, "64", true}, {116, "65", false}, {123, "65", false}, {150, "65", false}, {157, "64", true},
        {157, "65", false}, {124, "65", true}, {158, "65", true},
        {2, "63", true}, {2, "64", false}, {5, "64", false}, {6, "64", false}, {128, "64", false},
        {132, "64", false}, {133, "64", false}, {184, "63", true}, {184, "64", false},
        {141, "511", true}, {141, "512", false},
        {3, "", true}, {3, "0", true}, {3, "255", true}, {3, "256", false},
        // Anything but digits is bad, whatever the value.
        {3, "1 ", false}, {3, " 1", false}, {3, "-1", false}, {3, "+1", false}, {3, "1.0", false},
        {3, "1e3", false}, {3, "x", false}, {3, "１", false},
        // Long digit strings are large values, never an overflow.
        {3, "99999999999999999999999", false}, {17, "00000000000000000000128", true},
    };
    for (const auto& c : cases) EXPECT_EQ(cvvalues::box_ok(c.cv, c.text), c.ok) << c.cv << " '" << c.text.toStdString() << "'";
}

// box_number reads only the leading digits: "12ab" gives 12, text with no leading digit gives 0,
// and a value past the 32-bit unsigned range gives kSaturated instead of wrapping.
TEST(CvValues, BoxNumberIsTheLeadingDigitsSaturated) {
    EXPECT_EQ(cvvalues::box_number(""), 0);
    EXPECT_EQ(cvvalues::box_number("-"), 0);
    EXPECT_EQ(cvvalues::box_number("12ab"), 12);
    EXPECT_EQ(cvvalues::box_number("0511"), 511);
    EXPECT_EQ(cvvalues::box_number("4294967297"), cvvalues::kSaturated);
}

// error_list joins the marked CV numbers, 0 to 256, in ascending order with ", ", whatever order
// they were set in; no mark gives an empty string.
TEST(CvValues, ErrorListInCvOrderAndTheBoxText) {
    std::array<int, 257> marks{};
    EXPECT_EQ(cvvalues::error_list(marks), "");
    marks[184] = marks[2] = 1;
    EXPECT_EQ(cvvalues::error_list(marks), "2, 184");
    marks[0] = marks[256] = 1;
    EXPECT_EQ(cvvalues::error_list(marks), "0, 2, 184, 256");
    EXPECT_EQ(cvvalues::error_text("5, 141"), QString("Es gibt falsch eingestellte CV's!!") + QChar(13) + "CV: 5, 141");
}

// ---- the file format ----------------------------------------------------------------------------------

TEST(CvEditorFile, LinesHoldTheCommentTheEditableCvsAndTheMappingBlock) {
    BlockArray cv{}, high{};
    // Every cell holds a value derived from its index, so each line shows which cell it came from.
    for (int n = 0; n <= 512; ++n) cv[n] = n % 256, high[n] = (n * 7) % 256;
    const QStringList l = editorfile::lines("Lok, mit Komma", cv, high);
    // 764 lines: the comment, then CVs 1 to 253 without 7 and 8 (251 lines at 1 to 251), then
    // mapping entries 1001 to 1512 for high[1] to high[512] (512 lines at 252 to 763).
    ASSERT_EQ(l.size(), 764);
    EXPECT_EQ(l[0], "Lok, mit Komma");
    // The value starts in column 16 for each width shown: " 1" takes 13 pad spaces, " 253" takes
    // 11 and " 1001" takes 10.
    EXPECT_EQ(l[1], " 1" + QString(13, ' ') + "1 ");
    EXPECT_EQ(l[6], " 6" + QString(13, ' ') + "6 ");
    EXPECT_EQ(l[7], " 9" + QString(13, ' ') + "9 ") << "no CV7 and CV8";
    EXPECT_EQ(l[251], " 253" + QString(11, ' ') + "253 ");
    EXPECT_EQ(l[252], " 1001" + QString(10, ' ') + "7 ");
    EXPECT_EQ(l[763], " 1512" + QString(10, ' ') + QString::number((512 * 7) % 256) + " ");
    for (const QString& line : l.mid(1)) EXPECT_FALSE(line.contains(QRegularExpression("^ (7|8|25[4-9]|2[6-9]\\d|[3-9]\\d\\d) ")));
}

// entry needs a number and a byte split by whitespace or a comma; the number must be 1 to 253
// without 7 and 8, or 1001 to 1512, and the byte 0 to 255; anything else, oversized digits
// included, gives no entry.
TEST(CvEditorFile, OnlyLinesWithASettableNumberAndAByteAreTaken) {
    using P = std::pair<int, int>;
    struct Case {
        QString line;
        std::optional<P> got;
    } cases[] = {
        {" 29            6 ", P{29, 6}}, {"29,6", P{29, 6}}, {"29, 6", P{29, 6}}, {"\t29 ,\t6\t", P{29, 6}},
        {"1 0", P{1, 0}}, {"253 255", P{253, 255}}, {"1001 0", P{1001, 0}}, {"1512 9", P{1512, 9}},
        {"0 1", {}}, {"7 12", {}}, {"8 85", {}}, {"254 1", {}}, {"261 1", {}}, {"265 1", {}}, {"272 1", {}},
        {"512 1", {}}, {"1000 1", {}}, {"1513 1", {}}, {"29 256", {}}, {"29 -1", {}}, {"-29 1", {}},
        {"29", {}}, {"29,", {}}, {",6", {}}, {"29 6 7", {}}, {"29 6.5", {}}, {"29.0 6", {}}, {"29 6x", {}},
        {"\"CV-Datei\"", {}}, {"", {}}, {"29,,6", {}}, {"99999999999999999999 1", {}}, {"29 99999999999999999999", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(editorfile::entry(c.line), c.got) << c.line.toStdString();
}

TEST(CvEditorFile, ReadingHostileFilesAppliesOnlyValidLines) {
    QTemporaryDir dir;
    // Each case overwrites the same f.cv, so a read sees only its own bytes.
    auto write = [&](const QByteArray& bytes) {
        const QString p = dir.filePath("f.cv");
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return p;
    };
    // The first line, ended by CR LF, LF or CR, is the comment; later lines are kept in file order
    // only where entry takes them, and each byte of binary input becomes the character of the same
    // code.
    struct Case {
        const char* what;
        QByteArray bytes;
        std::optional<QString> comment;
        std::vector<std::pair<int, int>> entries;
    } cases[] = {
        {"the DCC window's CV file", "\"CV-Datei\"\r\n\"C:\\a.LST\"\r\n1,3\r\n7,12\r\n29,6\r\n300,1\r\n",
         "\"CV-Datei\"", {{1, 3}, {29, 6}}},
        {"LF line ends", "Lok\n1 3\n2 4\n", "Lok", {{1, 3}, {2, 4}}},
        {"CR line ends", "Lok\r1 3\r2 4", "Lok", {{1, 3}, {2, 4}}},
        {"truncated last line", "Lok\r\n1 3\r\n 2", "Lok", {{1, 3}}},
        {"text and out of range", "Lok\r\nabc\r\n3 999\r\n264 1\r\n1001 5\r\n4 4\r\n", "Lok", {{1001, 5}, {4, 4}}},
        {"only the comment", "Kommentar, mit Komma\r\n", "Kommentar, mit Komma", {}},
        {"empty file", "", std::nullopt, {}},
        {"binary", QByteArray("\0\xff\x01 2\r\n3 4\r\n", 12), QString(QChar(0)) + QChar(0xff) + QChar(1) + " 2", {{3, 4}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto got = editorfile::read(write(c.bytes));
        ASSERT_TRUE(got);
        EXPECT_EQ(got->comment, c.comment);
        EXPECT_EQ(got->entries, c.entries);
    }
    // A missing file gives an empty result, while an empty file reads as no comment and no
    // entries.
    EXPECT_FALSE(editorfile::read(dir.filePath("fehlt.cv")));
}

TEST(CvEditorFile, ApplyingStoresCvsAndMappingEntriesAndLeavesTheRest) {
    BlockArray cv{}, high{};
    cv.fill(77);
    high.fill(66);
    // Entries apply in order, so a repeated CV takes its later value; numbers 1001 to 1512 land in
    // high at the number minus 1000.
    editorfile::apply({QString("x"), {{29, 6}, {29, 7}, {1001, 1}, {1512, 2}, {7, 1}, {261, 1}}}, cv, high);
    EXPECT_EQ(cv[29], 7) << "a CV named twice takes the later value";
    EXPECT_EQ(high[1], 1);
    EXPECT_EQ(high[512], 2);
    // 7 and 261 are skipped even when handed to apply directly, and cells no entry names keep
    // their fill.
    EXPECT_EQ(cv[7], 77);
    EXPECT_EQ(cv[261], 77);
    EXPECT_EQ(cv[1], 77);
    EXPECT_EQ(high[0], 66);
}

}  // namespace
