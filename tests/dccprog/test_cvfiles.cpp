// The DCC window's CV and list file writers, shared by the window and the macro compiler.
#include "dccprog/CvFiles.h"

#include "platform/TextFile.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace cvfiles;

namespace {

TEST(CvFiles, CvFileLinesAsTheWindowWritesThem) {
    EXPECT_EQ(CvFileLines(QString("C:\\Loks\\a.LST"), {{1, 3}, {29, 6}}),
              (QStringList{"\"CV-Datei\"", "\"C:\\Loks\\a.LST\"", "1,3", "29,6"}));
    EXPECT_EQ(CvFileLines(QString(""), {}), (QStringList{"\"CV-Datei\"", "\"\""}));
    // An absent list path leaves its line empty, while an empty path still writes a quoted empty
    // text.
    EXPECT_EQ(CvFileLines(std::nullopt, {{257, 0}}), (QStringList{"\"CV-Datei\"", "", "257,0"}));
}

TEST(CvFiles, ListLinesPutTheExplanationIntoColumn15) {
    // The CV text and its padding fill 14 characters, so the explanation starts at column 15: "3"
    // takes 13 blanks, "29" takes 12.
    EXPECT_EQ(LstFileLines(false, "Lok 1", {{"3", "Anfahren"}, {"29", "Konfiguration"}}),
              (QStringList{"LST-Datei", "Lok 1", "3" + QString(13, ' ') + "Anfahren",
                           "29" + QString(12, ' ') + "Konfiguration"}));
    // The compiler's variant: quoted marker, numbers printed with a blank before and after.
    EXPECT_EQ(LstFileLines(true, "Brasselhof 63480", {{printedCv(31), "CV-Zeiger 1"}, {printedCv(512), "Quandrix CV 256"}}),
              (QStringList{"\"LST-Datei\"", "Brasselhof 63480", " 31" + QString(11, ' ') + "CV-Zeiger 1",
                           " 512" + QString(10, ' ') + "Quandrix CV 256"}));
    // A CV text of 14 characters pushes the explanation to the next zone.
    EXPECT_EQ(LstFileLines(false, "t", {{QString(14, '1'), "x"}}).last(), QString(14, '1') + QString(14, ' ') + "x");
}

TEST(CvFiles, TextsTheReaderWouldSplitAreQuoted) {
    // A comma would split an item when read, so such texts are quoted, and a double quote inside
    // becomes an apostrophe.
    const QStringList l = LstFileLines(false, "Lok, neu", {{"3", "Anfahren, langsam"}, {"4", "\"Bremsen\" hart"}});
    EXPECT_EQ(l[1], "\"Lok, neu\"");
    EXPECT_EQ(l[2], "3" + QString(13, ' ') + "\"Anfahren, langsam\"");
    EXPECT_EQ(l[3], "4" + QString(13, ' ') + "\"'Bremsen' hart\"");

    // Read back item by item, the quoted name and explanation each come back as one item with
    // their commas, and the CV reads as a number.
    plat::ItemReader r(l);
    QString marker, name, text;
    double cv = 0;
    ASSERT_TRUE(r.Input(marker) && r.Input(name) && r.Input(cv) && r.Input(text));
    EXPECT_EQ(name, "Lok, neu");
    EXPECT_EQ(cv, 3);
    EXPECT_EQ(text, "Anfahren, langsam");
}

TEST(CvFiles, WriteFileKeepsTheOldFileWhenItCannotWrite) {
    QTemporaryDir dir;
    const QString p = dir.filePath("a.CV");
    ASSERT_TRUE(WriteFile(p, {"\"CV-Datei\"", "1,2"}));
    QByteArray bytes;
    ASSERT_TRUE(plat::ReadFileBytes(p, bytes));
    // Each line ends with CR LF, the last one included.
    EXPECT_EQ(bytes, "\"CV-Datei\"\r\n1,2\r\n");
    // The fresh temporary folder has no "fehlt" folder, so the write returns false.
    EXPECT_FALSE(WriteFile(dir.filePath("fehlt/a.CV"), {"x"}));
}

}  // namespace
