/*
 * Tests the text-file layer. It covers Windows-1252 encoding, line splitting, whole-file reads
 * with a size limit, in-place and atomic writes, and two line writers: RecordWriter, with
 * comma-separated quoted items, and PrintWriter, with 14-column zones. It also covers ItemReader,
 * which takes those lines back one item at a time as text, number or boolean. The reader tests
 * feed it the writers' own output, which ties both formats together. Failures are checked as false
 * returns, never as exceptions.
 */
#include "platform/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace plat;

namespace {

// Each test gets its own QTemporaryDir, which is removed when the fixture is destroyed, so fixed
// names such as "cfg" never meet across tests.
class TextFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
    // Writes raw bytes with no encoding or line-ending change. An ASSERT inside a helper only
    // leaves the helper, so the calling test keeps running after a failed open.
    void writeBytes(const QString& name, const QByteArray& bytes) {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray bytesOf(const QString& name) const {
        QFile f(path(name));
        // An unreadable file yields the marker "<missing>" rather than empty bytes, so a
        // comparison that fails shows why.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
};

// ---- encoding --------------------------------------------------------------------------------

TEST(TextFileCp1252, GermanTextRoundTrips) {
    // Each German letter and the euro sign become exactly one byte, and decoding gives back the
    // same string.
    const QString text = QString::fromUtf8("äöüßÄÖÜ€");
    const QByteArray bytes = EncodeCp1252(text);
    EXPECT_EQ(bytes, QByteArray("\xE4\xF6\xFC\xDF\xC4\xD6\xDC\x80"));
    EXPECT_EQ(DecodeCp1252(bytes), text);
}

// All 256 byte values decode to one QChar each and re-encode to the same bytes, including
// positions the code page leaves undefined.
TEST(TextFileCp1252, EveryByteSurvivesDecodeAndEncode) {
    QByteArray all;
    for (int b = 0; b < 256; ++b) all.append(static_cast<char>(b));
    const QString text = DecodeCp1252(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(EncodeCp1252(text), all);
    // The 0x80..0x9F block is not Latin-1.
    EXPECT_EQ(text[0x80], QChar(0x20AC));
    EXPECT_EQ(text[0x84], QChar(0x201E));
    EXPECT_EQ(text[0x96], QChar(0x2013));
    EXPECT_EQ(text[0x9F], QChar(0x0178));
    EXPECT_EQ(text[0x81], QChar(0x0081));
}

// Each character with no byte becomes one '?'. A character outside the BMP, which takes two UTF-16
// units, still gives a single '?', and so does a lone surrogate. Characters from the 0x80 to 0x9F
// block encode to their own bytes.
TEST(TextFileCp1252, UnmappableCharactersBecomeOneQuestionMark) {
    const std::pair<QString, QByteArray> cases[] = {
        {QString::fromUtf8("a\u0100b"), "a?b"},          // Ā
        {QString::fromUtf8("\u4E2D"), "?"},
        {QString::fromUtf8("x\U0001F600y"), "x?y"},     // outside the BMP: one character
        {QString(QChar(0xD800)), "?"},                   // lone surrogate
        {QString::fromUtf8("\u2122\u0153"), "\x99\x9C"},
    };
    for (const auto& [text, bytes] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(EncodeCp1252(text), bytes);
    }
}

// CR LF, LF and a lone CR each end a line. A final terminator adds no empty line, so "a\nb\n"
// gives two lines, yet "\r\n" alone gives one empty line. "a\n\r\nb" counts as two breaks, not a
// reversed pair.
TEST(TextFileLines, SplitAcceptsCrLfLfAndCr) {
    const std::pair<const char*, QStringList> cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"\r\n", {""}},
        {"a\rb", {"a", "b"}},
        {"a\n\r\nb", {"a", "", "b"}},
    };
    for (const auto& [text, lines] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(SplitLines(QString::fromLatin1(text)), lines);
    }
}

// ---- files -----------------------------------------------------------------------------------

TEST_F(TextFileTest, WriteLinesUsesCrLfAnd1252) {
    // Every line, the last one included, ends in CR LF, and the text is stored in 1252. Reading
    // the file back gives the same list.
    ASSERT_TRUE(WriteLines(path("a.txt"), {QString::fromUtf8("Größe 5€"), "", "x"}));
    EXPECT_EQ(bytesOf("a.txt"), QByteArray("Gr\xF6\xDF" "e 5\x80\r\n\r\nx\r\n"));
    QStringList back;
    ASSERT_TRUE(ReadLines(path("a.txt"), back));
    EXPECT_EQ(back, (QStringList{QString::fromUtf8("Größe 5€"), "", "x"}));
}

TEST_F(TextFileTest, ReadsLfOnlyAndNulBytes) {
    // The length 19 is passed explicitly so the NUL byte is kept in the array.
    writeBytes("lf.txt", QByteArray("LST-Datei\nLok \xE4\n3\0x\n", 19));
    QStringList lines;
    ASSERT_TRUE(ReadLines(path("lf.txt"), lines));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "LST-Datei");
    EXPECT_EQ(lines[1], QString::fromUtf8("Lok ä"));
    // A NUL stays inside its line; it does not end the line or the read.
    EXPECT_EQ(lines[2], QString::fromLatin1("3\0x", 3));
}

TEST_F(TextFileTest, ReadFailuresAreReportedNotThrown) {
    // The third argument is a byte limit and includes its bound: the 1000-byte file fails at 999
    // and succeeds at 1000. On failure the list is emptied instead of keeping its old content.
    writeBytes("big.txt", QByteArray(1000, 'a'));
    QStringList lines{"stale"};
    EXPECT_FALSE(ReadLines(path("big.txt"), lines, 999));
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_TRUE(ReadLines(path("big.txt"), lines, 1000));
    EXPECT_EQ(lines, QStringList{QString(1000, u'a')});

    EXPECT_FALSE(ReadLines(path("missing.txt"), lines));
    // A folder and an empty path fail just like a missing file, by returning false.
    EXPECT_FALSE(ReadLines(dir.path(), lines));  // a folder
    EXPECT_FALSE(ReadLines(QString(), lines));

    // A device without a size is cut at the limit too.
    QByteArray bytes;
    // /dev/zero reports no size and never ends, so only the limit can stop this read. The check is
    // skipped where the device does not exist.
    if (QFile::exists("/dev/zero")) {
        EXPECT_FALSE(ReadFileBytes("/dev/zero", bytes, 4096));
    }
}

TEST_F(TextFileTest, AtomicReplaceKeepsOldFileOnFailure) {
    // Each atomic write replaces the whole content, and afterwards only the target file is in the
    // folder.
    ASSERT_TRUE(WriteLinesAtomic(path("cfg"), {"3", "#TRUE#"}));
    EXPECT_EQ(bytesOf("cfg"), "3\r\n#TRUE#\r\n");
    ASSERT_TRUE(WriteLinesAtomic(path("cfg"), {"4"}));
    EXPECT_EQ(bytesOf("cfg"), "4\r\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"cfg"});  // no temporary left

    // A write that fails half-way (file size limit): the old content stays, no temporary is left,
    // and the in-place writer reports its failure.
    {
        // The file size limit is lowered to 100 bytes so a 1000-byte write fails partway. SIGXFSZ
        // is ignored because its default action ends the process, which would otherwise replace
        // the error return. The limit and the handler are both restored before any EXPECT runs.
        struct rlimit old {};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        small.rlim_cur = 100;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        // The atomic replace fails and "cfg" keeps "4\r\n". The in-place WriteLines also reports
        // failure, but its partly written "other" remains, as the entry list shows.
        const bool replaced = ReplaceFileAtomic(path("cfg"), QByteArray(1000, 'x'));
        const bool written = WriteLines(path("other"), {QString(1000, u'y')});
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldSignal);
        EXPECT_FALSE(replaced);
        EXPECT_FALSE(written);
        EXPECT_EQ(bytesOf("cfg"), "4\r\n");
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{"cfg", "other"}));
    }

    // A missing parent folder makes both writers fail; neither creates folders.
    EXPECT_FALSE(WriteLines(dir.filePath("no/such/folder/x"), {"a"}));
    EXPECT_FALSE(WriteLinesAtomic(dir.filePath("no/such/folder/x"), {"a"}));
}

// ---- writing styles --------------------------------------------------------------------------

TEST(TextFileWriters, WriteRecords) {
    // Items on a line are joined by commas. Text is quoted, numbers have no blank, a fraction
    // drops its leading zero (-0.5 becomes -.5), and booleans become #TRUE# or #FALSE#. emptyItem
    // leaves nothing between the commas, while item("") writes "". Only items closed by line()
    // reach lines().
    RecordWriter w;
    w.item("CV-Datei").line();
    w.item(QString("C:\\Loks\\a.LST")).line();
    w.item(29).item(6).line();
    w.item(3.5).line();
    w.item(true).item(false).line();
    w.emptyItem().line();                      // config line 2 before the option had a value
    w.item(1).emptyItem().item("").line();
    w.item(-0.5).item(int16_t(-7)).line();
    w.line();
    w.item(QString::fromUtf8("Größe")).item("unfinished");  // no line(): not in lines()
    EXPECT_EQ(w.lines(), (QStringList{"\"CV-Datei\"", "\"C:\\Loks\\a.LST\"", "29,6", "3.5", "#TRUE#,#FALSE#", "",
                                      "1,,\"\"", "-.5,-7", ""}));
}

// A number prints with a sign position (blank or minus) and a trailing blank, and text prints as
// it is. zone() pads to the next multiple of 14 columns. For example, item(1) writes " 1 " (3
// characters), zone adds 11 blanks to reach 14, then item(3) writes " 3 ". Text that exactly fills
// a zone, as "12345678901234" does, is pushed to 28.
TEST(TextFileWriters, PrintLinesUseFourteenColumnZones) {
    PrintWriter p;
    p.item("3").zone().item("Anfahren").line();
    p.item(1).zone().item(3).line();
    p.item(512).zone().item(0).line();
    p.item(3).line();
    p.item("a").item("b").item(-2).line();             // semicolons join
    p.item("12345678901234").zone().item("x").line();  // a full zone pushes to column 29
    p.item("1234567890123").zone().item("x").line();
    p.zone().item("x").line();
    p.item("a").zone().zone().item("b").line();
    p.line();
    EXPECT_EQ(p.lines(), (QStringList{
                             "3" + QString(13, u' ') + "Anfahren",
                             " 1" + QString(13, u' ') + "3 ",
                             " 512" + QString(11, u' ') + "0 ",
                             " 3 ",
                             "ab-2 ",
                             "12345678901234" + QString(14, u' ') + "x",
                             "1234567890123 x",
                             QString(14, u' ') + "x",
                             "a" + QString(27, u' ') + "b",
                             "",
                         }));
}

// ---- reading ---------------------------------------------------------------------------------

TEST(TextFileReader, ReadsWhatTheWritersWrite) {
    RecordWriter w;
    // line() returns the writer, so items and lines chain. The result is two text lines, then
    // "1,3" and "29,6".
    w.item("CV-Datei").line().item(QString("C:\\Loks\\a.LST")).line().item(1).item(3).line().item(29).item(6).line();
    ItemReader r(w.lines());
    QString s;
    double n = 0, v = 0;
    ASSERT_TRUE(r.Input(s));
    EXPECT_EQ(s, "CV-Datei");
    ASSERT_TRUE(r.Input(s));
    EXPECT_EQ(s, "C:\\Loks\\a.LST");
    std::vector<std::pair<double, double>> pairs;
    // EndOfFile becomes true once the last item of the last line is taken, so the loop reads
    // exactly two pairs.
    while (!r.EndOfFile()) {
        ASSERT_TRUE(r.Input(n));
        ASSERT_TRUE(r.Input(v));
        pairs.emplace_back(n, v);
    }
    EXPECT_EQ(pairs, (std::vector<std::pair<double, double>>{{1, 3}, {29, 6}}));

    PrintWriter p;
    p.item("LST-Datei").line().item("Lok 1").line();
    // The text " 29" comes back as the number 29: the number reader skips blanks, including a
    // zone's padding before "Konfiguration".
    p.item("3").zone().item("Anfahren").line().item(" 29").zone().item("Konfiguration").line();
    p.item(512).zone().item(0).line();
    ItemReader lr(p.lines());
    ASSERT_TRUE(lr.Input(s));
    EXPECT_EQ(s, "LST-Datei");
    ASSERT_TRUE(lr.Input(s));
    EXPECT_EQ(s, "Lok 1");
    ASSERT_TRUE(lr.Input(n));
    ASSERT_TRUE(lr.Input(s));
    EXPECT_EQ(n, 3);
    EXPECT_EQ(s, "Anfahren");
    ASSERT_TRUE(lr.Input(n));
    ASSERT_TRUE(lr.Input(s));
    EXPECT_EQ(n, 29);
    EXPECT_EQ(s, "Konfiguration");
    ASSERT_TRUE(lr.Input(n));
    ASSERT_TRUE(lr.Input(v));
    EXPECT_EQ(n, 512);
    EXPECT_EQ(v, 0);
    EXPECT_TRUE(lr.EndOfFile());
}

// An unquoted item runs to the next comma with its leading blanks dropped, and trailing blanks are
// kept at the end of a line. A quoted item ends at its closing quote, and whatever follows up to
// the comma is dropped. An unclosed quote takes the rest of the line. The loop stops at the first
// false from Input.
TEST(TextFileReader, TextItems) {
    // One text item read after another over the whole input.
    const std::pair<QStringList, QStringList> cases[] = {
        {{"\"a,b\",c"}, {"a,b", "c"}},
        {{"  \"q\"  junk , next"}, {"q", "next"}},   // after the closing quote up to the comma
        {{"\"open quote, rest"}, {"open quote, rest"}},
        {{"plain text, more  "}, {"plain text", "more  "}},
        {{"", "x"}, {"", "x"}},                       // an empty line is an empty item
        {{"a,", "b"}, {"a", "", "b"}},                // a trailing comma leaves an empty item
        {{",,"}, {"", "", ""}},
        {{"\"\""}, {""}},
        {{"#TRUE#"}, {"#TRUE#"}},
    };
    for (const auto& [lines, items] : cases) {
        SCOPED_TRACE(lines.join("|").toStdString());
        ItemReader r(lines);
        QStringList got;
        QString s;
        while (r.Input(s)) got << s;
        EXPECT_EQ(got, items);
    }
}

// For numbers, a blank ends an item as well as a comma, so "1 2 3" gives three values, unlike Val.
// An empty line reads as 0, and quoted digits and #TRUE# (-1) count as numbers. Text after the
// digits, as in "12abc", is skipped up to the comma.
TEST(TextFileReader, NumberItems) {
    const std::pair<QStringList, std::vector<double>> cases[] = {
        {{" 5 ", " -6 ", "", " 7 "}, {5, -6, 0, 7}},        // printed numbers, an empty line is 0
        {{"29, 6"}, {29, 6}},
        {{" 1             3 "}, {1, 3}},
        {{"1 2 3"}, {1, 2, 3}},                            // a blank ends a number
        {{"3.5,-.25,1E3"}, {3.5, -0.25, 1000}},
        {{"\"12\",#TRUE#,#FALSE#"}, {12, -1, 0}},
        {{"12abc,4"}, {12, 4}},
        {{"&H1F"}, {31}},
    };
    for (const auto& [lines, values] : cases) {
        SCOPED_TRACE(lines.join("|").toStdString());
        ItemReader r(lines);
        std::vector<double> got;
        double v = 0;
        while (r.Input(v)) got.push_back(v);
        EXPECT_EQ(got, values);
        EXPECT_TRUE(r.EndOfFile());
    }
}

TEST(TextFileReader, MismatchAndEndAreFailures) {
    ItemReader r(QStringList{"abc,7", "\"x\""});
    double v = 42;
    // A failed read still consumes the item and leaves the target unchanged, so the next Input
    // sees 7.
    EXPECT_FALSE(r.Input(v));  // consumed, value untouched
    EXPECT_EQ(v, 42);
    EXPECT_TRUE(r.Input(v));
    EXPECT_EQ(v, 7);
    EXPECT_FALSE(r.Input(v));  // quoted text is no number
    EXPECT_TRUE(r.EndOfFile());
    QString s = "keep";
    bool b = true;
    // Once at the end, every kind of read fails and leaves its target alone.
    EXPECT_FALSE(r.Input(v));
    EXPECT_FALSE(r.Input(s));
    EXPECT_FALSE(r.Input(b));
    EXPECT_FALSE(r.LineInput(s));
    EXPECT_EQ(s, "keep");
    EXPECT_EQ(v, 7);

    // A reader built with no lines starts at the end.
    ItemReader empty;
    EXPECT_TRUE(empty.EndOfFile());
    EXPECT_FALSE(empty.Input(s));
}

TEST(TextFileReader, BooleanItems) {
    struct Case {
        const char* line;
        bool ok;
        bool value;
    };
    const Case cases[] = {
        {"#TRUE#", true, true}, {"#FALSE#", true, false}, {"#true#", true, true}, {"", true, false},
        {"  #TRUE#  ", true, true}, {"-1", true, true}, {"0", true, false}, {"yes", false, false},
        {"\"#TRUE#\"", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ItemReader r(QStringList{c.line});
        // The variable starts as the opposite of the expected value, so a successful read that
        // never assigns it would fail the check.
        bool b = !c.value;
        EXPECT_EQ(r.Input(b), c.ok);
        if (c.ok) {
            EXPECT_EQ(b, c.value);
        }
        EXPECT_TRUE(r.EndOfFile());
    }
}

// The port is read as text, then the option as a boolean. An empty second line reads successfully
// as false, while a missing second line is a failure. An LF-only file reads the same as a CR LF
// one.
TEST_F(TextFileTest, ConfigFileReadsAsAtStartUp) {
    // Port line read as text and parsed, then the option; an empty or missing second line differ.
    const std::tuple<QByteArray, bool, bool> cases[] = {
        {"3\r\n#TRUE#\r\n", true, true},
        {"3.5\r\n\r\n", true, false},
        {"3\n#FALSE#\n", true, false},
        {"3\r\n", false, false},
    };
    for (const auto& [bytes, ok, option] : cases) {
        SCOPED_TRACE(bytes.toStdString());
        writeBytes("Korvalin.cfg", bytes);
        ItemReader r;
        ASSERT_TRUE(r.open(path("Korvalin.cfg")));
        QString port;
        bool opt = false;
        ASSERT_TRUE(r.Input(port));
        EXPECT_EQ(r.Input(opt), ok);
        EXPECT_EQ(opt, option);
    }
    ItemReader r;
    // Opening a missing file fails and leaves the reader at its end.
    EXPECT_FALSE(r.open(path("absent.cfg")));
    EXPECT_TRUE(r.EndOfFile());
}

TEST(TextFileReader, LineInputTakesTheRestOfTheLine) {
    ItemReader r(QStringList{"  comment, with \"quotes\"  ", " 1             32 ", "5,rest of line"});
    QString s;
    double v = 0;
    // LineInput takes the whole line verbatim, with its quotes, commas and blanks.
    ASSERT_TRUE(r.LineInput(s));
    EXPECT_EQ(s, "  comment, with \"quotes\"  ");
    ASSERT_TRUE(r.Input(v));
    EXPECT_EQ(v, 1);
    ASSERT_TRUE(r.Input(v));
    EXPECT_EQ(v, 32);
    ASSERT_TRUE(r.Input(v));
    EXPECT_EQ(v, 5);
    // After Input took 5 and its comma, LineInput gets only what follows on that line. At the end
    // it returns false.
    ASSERT_TRUE(r.LineInput(s));
    EXPECT_EQ(s, "rest of line");
    EXPECT_FALSE(r.LineInput(s));
}

}  // namespace
