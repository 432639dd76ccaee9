// compile and recompile with their files: the listing and the DCC window's CV and list files byte for
// byte, the boxes of file faults and of the overflow, and what each leaves in the module's state.
#include "macro/Quandrix_Modul.h"

#include "support/ProgramFixture.h"

#include <gtest/gtest.h>

namespace {

// The boxes join the two lines of a prompt with a bare carriage return, not CR LF, so the expected
// prompts are built with this character.
const QString CR(QChar(13));

// Each test gets a fresh testsupport::Env, so the module's memory, the box log and the temporary
// folder start over. The helpers address files by bare name inside env.dir.
class MacroFiles : public ::testing::Test {
protected:
    testsupport::Env env;
    Quandrix_Modul& q() { return env.prg->Quandrix_Modul(); }
    QString path(const QString& name) const { return env.dir.filePath(name); }
    // ASSERT_TRUE in this void helper leaves only the helper when the file cannot be created; the
    // test goes on and fails at its later checks.
    void write(const QString& name, const QByteArray& bytes) {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A file that cannot be opened reads as "<missing>", which keeps it apart from an empty file:
    // the empty-source test expects "" for a listing that exists but holds nothing.
    QByteArray read(const QString& name) const {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    bool exists(const QString& name) const { return QFile::exists(path(name)); }
};

// The setflag line is refused, so the result is StatementErrors, yet no box appears and the good
// lines still reach the memory and the CV files.
TEST_F(MacroFiles, CompileWritesListingAndTheDccWindowFiles) {
    write("Lok.im", "start(fahrbit,1)\r\nspeed(100)\r\nwait(time,,10)\r\nend\r\nsetflag(8,0)\r\n; Kommentar\r\n");
    EXPECT_EQ(q().compile(path("Lok.im"), path("Lok.lst")), CompileStatus::StatementErrors);
    EXPECT_TRUE(env.boxes->boxes.empty());

    // Each good statement gives two lines: its upper-cased text padded so "CV1:" starts at column
    // 38 (19 characters of "START(FAHRBIT,1) = " plus 19 spaces, 13 plus 25 for SPEED), then an
    // indented line of byte values. The CV fields split a byte into 3 and 5 bits: 144 is 10010000,
    // printed 100-10000, and 232 is 11101000, printed 111-01000. A refused line gets "Zeile:" and
    // a message and takes no entry, and the comment line is copied in upper case.
    const QByteArray b44(44, ' ');
    EXPECT_EQ(read("Lok.lst"),
              "START(FAHRBIT,1) = " + QByteArray(19, ' ') + "CV1: 100-10000\r\n" +
              b44 + "QuandrixCV( 1 )= 144  Hex:90\r\n"
              "SPEED(100) = " + QByteArray(25, ' ') + "CV1: 010-00001 -  CV2: 100\r\n" +
              b44 + "QuandrixCV( 2 )= 65  Hex:41 - QuandrixCV( 3 )= 100  Hex:64\r\n"
              "WAIT(TIME,,10) = " + QByteArray(21, ' ') + "CV1: 111-01000 -  CV2: 10\r\n" +
              b44 + "QuandrixCV( 4 )= 232  Hex:E8 - QuandrixCV( 5 )= 10  Hex:0A\r\n"
              "END = " + QByteArray(32, ' ') + "CV1: 111-11111\r\n" +
              b44 + "QuandrixCV( 6 )= 255  Hex:FF\r\n"
              "Zeile: SETFLAG(8,0)\r\n"
              " *** Flag-Nummer (0-7) falsch : 8 *** \r\n"
              "; KOMMENTAR\r\n");

    // The CV file names the LST file by its full path, then two fixed pairs, then one pair per
    // stored byte whose number is 256 plus the entry: QuandrixCV[1] is CV 257 and QuandrixCV[6] is
    // CV 262. Entries left at the 255 filler are not listed.
    const QByteArray lstPath = path("Lok_CV.LST").toUtf8();
    EXPECT_EQ(read("Lok_CV.CV"), "\"CV-Datei\"\r\n\"" + lstPath +
                                     "\"\r\n31,8\r\n32,5\r\n257,144\r\n258,65\r\n259,100\r\n260,232\r\n261,10\r\n262,255\r\n");
    EXPECT_EQ(read("Lok_CV.LST"),
              "\"LST-Datei\"\r\n"
              "Brasselhof 63480\r\n"
              " 31           CV-Zeiger 1\r\n"
              " 32           CV-Zeiger 2\r\n"
              " 257          Quandrix CV 1\r\n"
              " 258          Quandrix CV 2\r\n"
              " 259          Quandrix CV 3\r\n"
              " 260          Quandrix CV 4\r\n"
              " 261          Quandrix CV 5\r\n"
              " 262          Quandrix CV 6\r\n");

    // Entries after the last stored byte are set to 255 by the compile, whatever they held before.
    const int expected[] = {144, 65, 100, 232, 10, 255};
    for (int k = 1; k <= 6; ++k) EXPECT_EQ(q().QuandrixCV[k], expected[k - 1]);
    for (int k = 7; k <= 256; ++k) EXPECT_EQ(q().QuandrixCV[k], 255);
}

// Only entries 1 to 256 are rewritten. Entry 3 held 3 and becomes the 255 filler, while 257 to 512
// keep k % 200, so entry 300 still holds 100. The source uses bare LF line ends.
TEST_F(MacroFiles, CompileLeavesTheRestOfTheBlockAlone) {
    for (int k = 0; k <= 512; ++k) q().QuandrixCV[k] = k % 200;
    write("a.im", "start(dc,0)\nend\n");
    EXPECT_EQ(q().compile(path("a.im"), path("a.lst")), CompileStatus::Ok);
    EXPECT_EQ(q().QuandrixCV[0], 0);
    EXPECT_EQ(q().QuandrixCV[1], 134);
    EXPECT_EQ(q().QuandrixCV[2], 255);
    EXPECT_EQ(q().QuandrixCV[3], 255);
    for (int k = 257; k <= 512; ++k) EXPECT_EQ(q().QuandrixCV[k], k % 200);
}

// An empty source is not an error. The listing is empty, both CV files hold only their header and
// the two fixed lines, and all 256 entries become 255.
TEST_F(MacroFiles, EmptySourceGivesNoByteAndFourLinesEach) {
    write("leer.im", "");
    EXPECT_EQ(q().compile(path("leer.im"), path("leer.lst")), CompileStatus::Ok);
    EXPECT_EQ(read("leer.lst"), "");
    EXPECT_EQ(read("leer_CV.CV"), "\"CV-Datei\"\r\n\"" + path("leer_CV.LST").toUtf8() + "\"\r\n31,8\r\n32,5\r\n");
    EXPECT_EQ(read("leer_CV.LST"), "\"LST-Datei\"\r\nBrasselhof 63480\r\n 31           CV-Zeiger 1\r\n"
                                   " 32           CV-Zeiger 2\r\n");
    for (int k = 1; k <= 256; ++k) EXPECT_EQ(q().QuandrixCV[k], 255);
}

// CR LF without a final break, LF with one, and bare CR all give the same bytes. The listing
// always uses CR LF with two lines per statement, so three statements give 6.
TEST_F(MacroFiles, SourceReadWithAnyLineEnd) {
    const QByteArray forms[] = {"start(fahrbit,1)\r\nstop\r\nend", "start(fahrbit,1)\nstop\nend\n",
                                "start(fahrbit,1)\rstop\rend\r"};
    for (const QByteArray& src : forms) {
        write("x.im", src);
        EXPECT_EQ(q().compile(path("x.im"), path("x.lst")), CompileStatus::Ok);
        EXPECT_EQ(q().QuandrixCV[1], 144);
        EXPECT_EQ(q().QuandrixCV[2], 64);
        EXPECT_EQ(q().QuandrixCV[3], 255);
        EXPECT_EQ(read("x.lst").count("\r\n"), 6);
    }
}

// A start plus 255 stops give 256 bytes and no end. The memory and the listing run up to entry
// 256, which holds the last stop, yet the status is Overflow, the critical box appears and neither
// CV file is created.
TEST_F(MacroFiles, OverflowShowsTheBoxAndWritesNoCvFiles) {
    QByteArray src = "start(fahrbit,1)\r\n";
    for (int i = 0; i < 255; ++i) src += "stop\r\n";
    write("voll.im", src);
    EXPECT_EQ(q().compile(path("voll.im"), path("voll.lst")), CompileStatus::Overflow);
    ASSERT_EQ(env.boxes->boxes.size(), 1u);
    EXPECT_EQ(env.boxes->boxes[0].prompt,
              "Speicherüberlauf Macrospeicher!" + CR + "Es passen nicht alle Macros in den Speicher!");
    EXPECT_EQ(env.boxes->boxes[0].title, "Fehler");
    // Only the critical bit is checked, so other style bits may be set along with it.
    EXPECT_EQ(env.boxes->boxes[0].style & plat::vbCritical, plat::vbCritical);
    EXPECT_FALSE(exists("voll_CV.CV"));
    EXPECT_FALSE(exists("voll_CV.LST"));
    EXPECT_TRUE(read("voll.lst").endsWith("QuandrixCV( 256 )= 64  Hex:40\r\n"));
    EXPECT_EQ(q().QuandrixCV[256], 64);
}

// Three failures are tried: a source that does not exist, a listing in a folder that does not
// exist, and a listing path that is a folder. Each gives FileError and one box naming the path
// that failed. The memory keeps its 7s, so bytes reach it only after both files have opened.
TEST_F(MacroFiles, FilesThatCannotBeOpenedLeaveTheMemoryUnchanged) {
    for (int k = 1; k <= 256; ++k) q().QuandrixCV[k] = 7;
    write("ok.im", "start(fahrbit,1)\r\n");
    QDir().mkpath(path("ordner.lst"));

    struct Case {
        QString source, listing, named;
    };
    const Case cases[] = {
        {path("fehlt.im"), path("fehlt.lst"), path("fehlt.im")},
        {path("ok.im"), path("nirgends/ok.lst"), path("nirgends/ok.lst")},
        {path("ok.im"), path("ordner.lst"), path("ordner.lst")},
    };
    for (const Case& c : cases) {
        env.boxes->boxes.clear();
        EXPECT_EQ(q().compile(c.source, c.listing), CompileStatus::FileError);
        ASSERT_EQ(env.boxes->boxes.size(), 1u);
        EXPECT_EQ(env.boxes->boxes[0].prompt, "Datei konnte nicht geöffnet werden:" + CR + c.named);
        EXPECT_EQ(env.boxes->boxes[0].title, "Dateifehler");
        // ASSERT stops the case at the first changed entry instead of reporting up to 256
        // failures.
        for (int k = 1; k <= 256; ++k) ASSERT_EQ(q().QuandrixCV[k], 7);
    }
    // The listing failed before any CV file was written, so none exists for ok.im.
    EXPECT_FALSE(exists("ok_CV.CV"));
}

// Unlike a failed source or listing, a CV file that cannot be written leaves the compiled bytes in
// memory: entry 1 holds the start byte 144.
TEST_F(MacroFiles, CvFilesThatCannotBeWrittenAreReported) {
    write("ok.im", "start(fahrbit,1)\r\nend\r\n");
    QDir().mkpath(path("ok_CV.CV"));  // a folder where the CV file should go
    EXPECT_EQ(q().compile(path("ok.im"), path("ok.lst")), CompileStatus::FileError);
    ASSERT_EQ(env.boxes->boxes.size(), 1u);
    EXPECT_EQ(env.boxes->boxes[0].prompt, "Datei konnte nicht geschrieben werden:" + CR + path("ok_CV.CV"));
    EXPECT_EQ(q().QuandrixCV[1], 144);
}

// Only a trailing ".im" is cut, in upper or lower case. A ".im" inside a folder name stays, and a
// name without the suffix comes back unchanged.
TEST_F(MacroFiles, BasePathIsTheSourceUpToItsLastDotIm) {
    EXPECT_EQ(Quandrix_Modul::base_path("/a/b.im"), "/a/b");
    EXPECT_EQ(Quandrix_Modul::base_path("/a.im/Lok.IM"), "/a.im/Lok");
    EXPECT_EQ(Quandrix_Modul::base_path("/a/Lok"), "/a/Lok");
}

// Recompile empties the whole table before filling it, so row 7 of macro 3 set here is gone. The
// six bytes decode to four source lines, each ending in CR LF, forming one macro that becomes the
// current one.
TEST_F(MacroFiles, RecompileFillsTheTableAndWritesTheSource) {
    q().macrotab(3, 7).Kommando = "stop";  // an earlier table is gone afterwards
    const int mem[] = {144, 65, 100, 232, 10, 255};
    q().QuandrixCV.fill(255);
    for (int k = 0; k < 6; ++k) q().QuandrixCV[k + 1] = mem[k];
    EXPECT_TRUE(q().recompile(path("back.im")));
    EXPECT_EQ(read("back.im"), "start(fahrbit,1)\r\nspeed(100)\r\nwait(time,,10)\r\nend\r\n");
    EXPECT_EQ(q().macro_anzahl, 1);
    EXPECT_EQ(q().akt_macro, 1);
    EXPECT_EQ(q().macrotab(1, 2).Beschreibung, "Fahrstufe = 100");
    EXPECT_EQ(q().macrotab(3, 7), leer_zeile);
    EXPECT_TRUE(env.boxes->boxes.empty());

    // A memory of only 255 filler decodes to no macro: the file is written but empty, and both
    // counters drop to 0.
    q().QuandrixCV.fill(255);
    EXPECT_TRUE(q().recompile(path("back.im")));
    EXPECT_EQ(read("back.im"), "");
    EXPECT_EQ(q().macro_anzahl, 0);
    EXPECT_EQ(q().akt_macro, 0);
}

// The table is filled before the source is written. A write into a missing folder therefore
// returns false and shows a box, while the macro decoded from 144 and the filler stays: a start,
// then end on row 2.
TEST_F(MacroFiles, RecompileReportsASourceItCannotWriteButKeepsTheMacros) {
    q().QuandrixCV.fill(255);
    q().QuandrixCV[1] = 144;
    EXPECT_FALSE(q().recompile(path("nirgends/back.im")));
    ASSERT_EQ(env.boxes->boxes.size(), 1u);
    EXPECT_EQ(env.boxes->boxes[0].prompt, "Datei konnte nicht geschrieben werden:" + CR + path("nirgends/back.im"));
    EXPECT_EQ(env.boxes->boxes[0].title, "Dateifehler");
    EXPECT_EQ(q().macro_anzahl, 1);
    EXPECT_EQ(q().macrotab(1, 2).Kommando, "end");
}

// Each of the 60 start bytes opens a macro of one row. The first 50 are kept, one box says so, and
// the written source has 50 lines, one per macro.
TEST_F(MacroFiles, MoreThanFiftyMacrosKeepTheFirstFiftyWithABox) {
    q().QuandrixCV.fill(255);
    for (int k = 1; k <= 60; ++k) q().QuandrixCV[k] = 144;  // 60 start bytes, each a macro of one row
    q().recompile(path("viele.im"));
    EXPECT_EQ(q().macro_anzahl, 50);
    ASSERT_EQ(env.boxes->boxes.size(), 1u);
    EXPECT_EQ(env.boxes->boxes[0].prompt, "Es werden nur die ersten 50 Abläufe übernommen!");
    EXPECT_EQ(env.boxes->boxes[0].title, "Quandrix");
    EXPECT_EQ(read("viele.im").count("\r\n"), 50);
}

// erase_macrotab resets every cell, here row 500 of macro 50, to a default MacroTab and clears
// both counters.
TEST_F(MacroFiles, EraseEmptiesTableAndCounters) {
    q().macrotab(50, 500).Kommando = "end";
    q().macro_anzahl = 4;
    q().akt_macro = 2;
    q().erase_macrotab();
    EXPECT_EQ(q().macrotab, MacroTab());
    EXPECT_EQ(q().macro_anzahl, 0);
    EXPECT_EQ(q().akt_macro, 0);
}

}  // namespace
