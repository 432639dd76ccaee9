// The macro language: bytes of every statement, every check's message, the WAIT rule, number limits,
// the tokeniser, the listing lines and the 255-byte limit.
#include "macro/MacroCompiler.h"
#include "platform/VbText.h"

#include <gtest/gtest.h>

#include <vector>

using namespace macro;

namespace {

// Compiles one line on its own: the stored bytes, or the message of its error.
struct One {
    // The stored entries 1..stored in order; empty when the line stored nothing.
    std::vector<int> bytes;
    // Empty unless the compile counted an error.
    QString message;
};

// Compiles a program of just this line and copies its stored bytes and, on error, its message.
One compileOne(const QString& line) {
    const CompileResult r = compile_lines({line});
    One o;
    // Entries are numbered from 1, so index 0 of bytes is skipped.
    for (int k = 1; k <= r.stored; ++k) o.bytes.push_back(r.bytes[static_cast<size_t>(k)]);
    // An erroneous line lists as "Zeile: LINE" followed by the message, so the message is index 1;
    // value() gives an empty string if the listing is shorter.
    if (r.errors > 0) o.message = r.listing.value(1);
    return o;
}

struct BytesCase {
    const char* line;
    std::vector<int> bytes;
};

TEST(MacroCompiler, EveryKeywordGivesItsBytes) {
    // Each byte is a group in its top three bits and a field in its low five. For example,
    // start(fahrbit,1) = 144 = 100-10000 is group 4 (start) with the state bit 16 and condition 0.
    // Skip is 96, wait 160 and end 192. output(n,s) is 8*s+n, and with t it is 16+n, so 3,t gives
    // 19. setflag(f,v) stores 16+8*v+f, so 7,1 gives 31. freeze(a,b,c) is 88+4a+2b+c, so 1,0,1
    // gives 93. Dropped characters vanish from a token, so 2.5 reads as 25.
    const BytesCase cases[] = {
        {"start(fahrbit,1)", {144}},
        {"START(FAHRBIT,0)", {128}},
        {"start(eingang1,1)", {145}},
        {"start(eingang2,0)", {130}},
        {"start(eingang3,1)", {147}},
        {"start(abcbremsen,1)", {148}},
        {"start(abclangsam,0)", {133}},
        {"start(dc,1)", {150}},
        {"start(function,1,5)", {152, 5}},
        {"skip(susifx,0,22)", {105, 22}},
        {"skip(susifx,1,28)", {121, 28}},
        {"wait(istfahrstufe,1,255)", {186, 255}},
        {"wait(sollfahrstufe,0,0)", {171, 0}},
        {"wait(fahrbit,1)", {176}},
        {"end(flag,1,7)", {223, 7}},
        {"end(fahrbit,0)", {192}},
        {"end", {255}},
        {"wait(time,,10)", {232, 10}},
        {"wait(time,,0)", {232, 0}},
        {"wait(time,,255)", {232, 255}},
        {"wait(time,1,7)", {232, 7}},  // the state of a timed wait is not looked at
        {"loop", {224}},
        {"loop(5)", {224}},
        {"jmp(1)", {225}},
        {"jmp(2)", {226}},
        {"jmp(3)", {227}},
        {"jmp(01)", {225}},   // the value decides, not the text
        {"jmp(003)", {227}},
        {"m1:", {229}},
        {"m2:", {230}},
        {"m3:", {231}},
        {"setflag(7,1)", {254, 31}},
        {"setflag(0,0)", {254, 16}},
        {"setflag(3,1)", {254, 27}},
        {"output(3,t)", {19}},
        {"output(0,0)", {0}},
        {"output(7,1)", {15}},
        {"function(12,1)", {40, 12}},
        {"function(44,t)", {48, 44}},
        {"function(0,0)", {32, 0}},
        {"stop", {64}},
        {"speed(100)", {65, 100}},
        {"speed(0)", {65, 0}},
        {"speed(255)", {65, 255}},
        {"reload_speed", {66}},
        {"save_speed", {67}},
        {"dir(0)", {80}},
        {"dir(1)", {81}},
        {"dir(t)", {82}},
        {"freeze(1,0,1)", {93}},
        {"freeze(0,0,0)", {88}},
        {"freeze(1,1,1)", {95}},
        // the tokeniser: case, dropped characters, comments
        {"Start ( FahrBit , 1 ) ; Kommentar", {144}},
        {"st art(fahr.bit,1)", {144}},
        {"\tspeed(2.5)", {65, 25}},
        {"speed(1-0)", {65, 10}},
        {"speed(100) rest", {65, 100}},  // ")" ends the statement
        {"output(2,1);output(3,1)", {10}},
        {"sPeEd(7x)", {65, 7}},  // a token's value is its leading digits
    };
    // Each case must store exactly its bytes and report no message.
    for (const BytesCase& c : cases) {
        const One o = compileOne(QString::fromUtf8(c.line));
        // The message is streamed so a failing case shows why it did not compile.
        EXPECT_EQ(o.bytes, c.bytes) << c.line << " " << o.message.toStdString();
        EXPECT_TRUE(o.message.isEmpty()) << c.line;
    }
}

// A source line and the exact second listing line its error writes.
struct ErrorCase {
    const char* line;
    const char* message;
};

TEST(MacroCompiler, EveryCheckGivesItsMessageAndNoByte) {
    // Messages are compared verbatim, leading and trailing spaces included. The keyword and
    // parameters they quote are upper-cased, and a missing parameter leaves an empty gap before
    // "***".
    const ErrorCase cases[] = {
        {"foo(1)", " *** Syntax Error *** :FOO(1)"},
        {"start", " *** Zustand falsch, muss 0 oder 1 !! *** "},
        {"start(fahrbit,2)", " *** Zustand falsch, muss 0 oder 1 !! *** "},
        {"start(xyz,1)", " *** Bedingung falsch: XYZ *** "},
        {"start(function,1,45)", " *** Funktionsnummer falsch (0-44) : 45 *** "},
        {"start(function,1)", " *** Funktionsnummer falsch (0-44) :  *** "},
        {"start(susifx,0,21)", " *** Funktionsnummer falsch (22-28): 21 *** "},
        {"skip(susifx,0,29)", " *** Funktionsnummer falsch (22-28): 29 *** "},
        {"wait(istfahrstufe,1,256)", " *** Fahrstufenwert falsch (0-255): 256 *** "},
        {"end(sollfahrstufe,1,300)", " *** Fahrstufenwert falsch (0-255): 300 *** "},
        {"end(flag,0,8)", " *** Funktionsnummer falsch (0-7) : 8 *** "},
        {"wait(time,,256)", " *** Zeitangabe falsch : TIME *** "},
        {"wait(time)", " *** Zeitangabe falsch : TIME *** "},
        {"jmp(0)", " *** Markennummer falsch : 0 ** "},
        {"jmp(4)", " *** Markennummer falsch : 4 ** "},
        {"jmp", " *** Markennummer falsch :  ** "},
        {"jmp(x)", " *** Markennummer falsch : X ** "},
        {"setflag(8,0)", " *** Flag-Nummer (0-7) falsch : 8 *** "},
        {"setflag(1,2)", " *** Flag-Wert (0 oder 1) falsch : 2 *** "},
        {"setflag(8,2)", " *** Flag-Wert (0 oder 1) falsch : 2 *** "},  // the later check wins
        {"output(8,1)", " *** Nummer des Ausgangs falsch : 8 *** "},
        {"function(45,1)", " *** Nummer des Ausgangs falsch : 45 *** "},
        {"output(1,x)", " *** Zustand des Ausgangs falsch : X *** "},
        {"output(9,2)", " *** Zustand des Ausgangs falsch : 2 *** "},
        {"function(1)", " *** Zustand des Ausgangs falsch :  *** "},
        {"speed(256)", " *** Fahrstufe falsch : 256 *** "},
        {"dir(2)", " *** Zustand der Fahrtrichung falsch : 2 *** "},
        {"dir", " *** Zustand der Fahrtrichung falsch :  *** "},
        {"freeze(1,1)", " *** Zu wenig Parameter : FREEZE(1,1)"},
        {"freeze(1,,1)", " *** Zu wenig Parameter : FREEZE(1,,1)"},
        {"freeze(2,1,1)", " *** Zustand für die Funktionen falsch : 2 *** "},
        {"freeze(1,2,1)", " *** Zustand für die Fahrtrichtung falsch : 2 *** "},
        {"freeze(1,2,3)", " *** Zustand für die Fahrstufe falsch : 3 *** "},
        // statements the language has no encoding for
        {"start(fahrbit,1,5)", " *** Zu viele Parameter : START(FAHRBIT,1,5)"},
        {"end(dc,0,1)", " *** Zu viele Parameter : END(DC,0,1)"},
        {"start(function,1,5,6)", " *** Zu viele Parameter : START(FUNCTION,1,5,6)"},
        {"wait(time,,5,6)", " *** Zu viele Parameter : WAIT(TIME,,5,6)"},
        {"output(1,1,2,3,4,5,6,7,8,9)", " *** Zu viele Parameter : OUTPUT(1,1,2,3,4,5,6,7,8,9)"},
        {"start(time,1,5)", " *** Bedingung falsch: TIME *** "},
        {"skip(time,,5)", " *** Bedingung falsch: TIME *** "},
        {"end(time,,5)", " *** Bedingung falsch: TIME *** "},
        // the WAIT rule: a condition that failed before its code was made turns into a timed wait
        {"wait(fahrbit,2)", " *** Zeitangabe falsch : FAHRBIT *** "},
        {"wait(xyz,1)", " *** Zeitangabe falsch : XYZ *** "},
        {"wait(xyz,1,5)", " *** Bedingung falsch: XYZ *** "},
        {"wait(xyz,1,300)", " *** Zeitangabe falsch : XYZ *** "},
        {"wait(function,1,45)", " *** Funktionsnummer falsch (0-44) : 45 *** "},
        // numbers far beyond every range never wrap into it
        {"speed(4294967296)", " *** Fahrstufe falsch : 4294967296 *** "},
        {"speed(99999999999999999999999)", " *** Fahrstufe falsch : 99999999999999999999999 *** "},
        {"jmp(4294967297)", " *** Markennummer falsch : 4294967297 ** "},
        {"jmp(65537)", " *** Markennummer falsch : 65537 ** "},
        {"setflag(4294967296,1)", " *** Flag-Nummer (0-7) falsch : 4294967296 *** "},
        {"output(4294967299,1)", " *** Nummer des Ausgangs falsch : 4294967299 *** "},
        {"wait(time,,65537)", " *** Zeitangabe falsch : TIME *** "},
        {"start(flag,1,4294967296)", " *** Funktionsnummer falsch (0-7) : 4294967296 *** "},
    };
    for (const ErrorCase& c : cases) {
        const QString line = QString::fromUtf8(c.line);
        const CompileResult r = compile_lines({line});
        // An erroneous line stores nothing, so the memory stays empty.
        EXPECT_EQ(r.stored, 0) << c.line;
        EXPECT_EQ(r.errors, 1) << c.line;
        // One line for the echoed source and one for the message, with no code line.
        ASSERT_EQ(r.listing.size(), 2) << c.line;
        // The echo is the whole line upper-cased as written, spaces and all.
        EXPECT_EQ(r.listing[0], QStringLiteral("Zeile: ") + line.toUpper()) << c.line;
        EXPECT_EQ(r.listing[1], QString::fromUtf8(c.message)) << c.line;
    }
}

TEST(MacroCompiler, TokeniserKeepsTenTokensAndFlagsMore) {
    // count is what parser reports, and tokens are the expected t[1], t[2], and so on, in order.
    struct Case {
        const char* line;
        int count;
        std::vector<const char*> tokens;
    };
    // "(1)" gives an empty keyword and count 2. A line with no letters or digits before ";" counts
    // 0. Thirteen tokens report kMaxTokens+1 and keep only the leading ones.
    const Case cases[] = {
        {"wait(time,,5)", 4, {"WAIT", "TIME", "", "5"}},
        {"  st art ( fahr bit ,1)", 3, {"START", "FAHRBIT", "1"}},
        {"(1)", 2, {"", "1"}},
        {"; nur Kommentar(", 0, {}},
        {"äöü - . !", 0, {}},
        {"m1:", 1, {"M1:"}},
        {"a,b,c,d,e,f,g,h,i,j", 10, {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"}},
        {"a,b,c,d,e,f,g,h,i,j,k,l,m", kMaxTokens + 1, {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"}},
    };
    for (const Case& c : cases) {
        QString line = QString::fromUtf8(c.line);
        Tokens t;
        // A leftover value in a slot the parse may not fill; it must come back empty, so parser
        // has to clear every slot it does not set.
        t[3] = QStringLiteral("stale");
        // Starting at -1 catches a parser that leaves count untouched.
        int count = -1;
        // parser returns true exactly when the line yields at least one token.
        EXPECT_EQ(parser(line, t, count), c.count > 0) << c.line;
        EXPECT_EQ(count, c.count) << c.line;
        // Tokens are 1-based: t[1] is the keyword.
        for (size_t i = 0; i < c.tokens.size(); ++i) EXPECT_EQ(t[i + 1], QString::fromUtf8(c.tokens[i])) << c.line;
        // Every slot past the expected tokens, up to kMaxTokens, must be empty, including the
        // stale t[3].
        for (size_t i = c.tokens.size() + 1; i <= kMaxTokens; ++i) EXPECT_TRUE(t[i].isEmpty()) << c.line;
    }
}

TEST(MacroCompiler, UpperCasingKeepsEveryCharacterInPlace) {
    QString line = QString::fromUtf8("start(fahrbit,1) ; größe µ ÿ");
    Tokens t;
    int count = 0;
    // parser takes the line by reference and upper-cases it in place; its result is not needed
    // here.
    parser(line, t, count);
    // One character for one: ß stays, µ has no capital in the files' code page, ÿ has one.
    EXPECT_EQ(line, QString::fromUtf8("START(FAHRBIT,1) ; GRÖßE µ Ÿ"));
}

TEST(MacroCompiler, Helpers) {
    // CV_Val joins a three-digit group and a five-digit field in binary: 100 and 10000 give
    // 4*32+16 = 144, and the all-ones pair gives 7*32+31 = 255.
    EXPECT_EQ(CV_Val("100", "10000"), 144);
    EXPECT_EQ(CV_Val("111", "11111"), 255);
    EXPECT_EQ(CV_Val("000", "00000"), 0);
    // aus_bin writes 0..7 as three binary digits; any other value gives an empty string.
    EXPECT_EQ(aus_bin(0), "000");
    EXPECT_EQ(aus_bin(5), "101");
    EXPECT_EQ(aus_bin(7), "111");
    EXPECT_EQ(aus_bin(8), "");
    EXPECT_EQ(aus_bin(-1), "");
    // hex_pad2 writes two upper-case hex digits, with a leading zero below 16.
    EXPECT_EQ(plat::hex_pad2(10), "0A");
    EXPECT_EQ(plat::hex_pad2(255), "FF");
    EXPECT_EQ(plat::hex_pad2(0), "00");
    // token_value reads only leading digits, so an empty token or one starting with a letter is 0.
    EXPECT_EQ(token_value(""), 0);
    EXPECT_EQ(token_value("X12"), 0);
    EXPECT_EQ(token_value("0012AB"), 12);
    EXPECT_EQ(token_value("2147483647"), 2147483647);
    // Values past 2147483647 saturate there instead of wrapping, even for a 500-digit token.
    EXPECT_EQ(token_value("2147483648"), 2147483647);
    EXPECT_EQ(token_value(QString(500, u'9')), 2147483647);
}

TEST(MacroCompiler, ListingOfTheWorkedExample) {
    // The comment line and the empty line store nothing and count no error, but each still gets a
    // listing line.
    const CompileResult r = compile_lines({"start(fahrbit,1)", "speed(100)", "wait(time,,10)", "end", "setflag(8,0)",
                                           "; Kommentar", ""});
    // The indent of every byte line under a statement.
    const QString b44(44, u' ');
    // The statement text and " = " are padded to column 38: 16+3+19 for START, 10+3+25 for SPEED.
    // Each byte is then listed as QuandrixCV( k )= value with its two-digit hex, and two-byte
    // statements join their bytes with " - ". The comment line is upper-cased and echoed, and the
    // empty line stays empty.
    const QStringList expected{
        "START(FAHRBIT,1) = " + QString(19, u' ') + "CV1: 100-10000",
        b44 + "QuandrixCV( 1 )= 144  Hex:90",
        "SPEED(100) = " + QString(25, u' ') + "CV1: 010-00001 -  CV2: 100",
        b44 + "QuandrixCV( 2 )= 65  Hex:41 - QuandrixCV( 3 )= 100  Hex:64",
        "WAIT(TIME,,10) = " + QString(21, u' ') + "CV1: 111-01000 -  CV2: 10",
        b44 + "QuandrixCV( 4 )= 232  Hex:E8 - QuandrixCV( 5 )= 10  Hex:0A",
        "END = " + QString(32, u' ') + "CV1: 111-11111",
        b44 + "QuandrixCV( 6 )= 255  Hex:FF",
        "Zeile: SETFLAG(8,0)",
        " *** Flag-Nummer (0-7) falsch : 8 *** ",
        "; KOMMENTAR",
        "",
    };
    EXPECT_EQ(r.listing, expected);
    // 1+2+2+1 bytes: start, speed, wait and end; the failing setflag adds none.
    EXPECT_EQ(r.stored, 6);
    EXPECT_EQ(r.errors, 1);
    EXPECT_FALSE(r.overflow);
    // Entries after the program keep the erased value 255 up to kMemoryBytes.
    for (int k = 7; k <= kMemoryBytes; ++k) EXPECT_EQ(r.bytes[static_cast<size_t>(k)], 255);
}

TEST(MacroCompiler, LongStatementsGetNoPaddingInsteadOfAFault) {
    const QString stmt = "wait(sollfahrstufe,1,255)";  // 26 characters upper-cased
    const CompileResult a = compile_lines({stmt});
    // The padding still brings "CV1:" to column 38. Here 101-11011 is wait (5) with state bit 16
    // and condition 11, which is 187, followed by its value byte.
    EXPECT_EQ(a.listing[0], "WAIT(SOLLFAHRSTUFE,1,255) = " + QString(10, u' ') + "CV1: 101-11011 -  CV2: 255");
    // 35 characters and more: " = " and the code right behind it.
    const CompileResult b = compile_lines({"m1:(a,b,c,d,e,f,g,h,jjjjjjjjjjjjjjjjjjj)"});
    EXPECT_EQ(b.listing[0], "M1:(A,B,C,D,E,F,G,H,JJJJJJJJJJJJJJJJJJJ) = CV1: 111-00101");
}

TEST(MacroCompiler, OverflowAtExactlyThe256thByte) {
    // 255 one-byte stops fill entries 1..255 exactly.
    QStringList fits(255, "stop");
    CompileResult r = compile_lines(fits);
    EXPECT_FALSE(r.overflow);
    EXPECT_EQ(r.stored, 255);
    // The last stop lands on entry 255 and entry 256 keeps 255, which is no overflow.
    EXPECT_EQ(r.bytes[255], 64);
    EXPECT_EQ(r.bytes[256], 255);

    // 257 stops: the 256th reaches entry 256.
    QStringList over = fits;
    over << "stop" << "stop";
    r = compile_lines(over);
    EXPECT_TRUE(r.overflow);
    // The 256th byte is still written, and writing it is what sets overflow.
    EXPECT_EQ(r.stored, 256);
    EXPECT_EQ(r.bytes[256], 64);
    EXPECT_EQ(r.listing.last(), QString(44, u' ') + "QuandrixCV( 256 )= 64  Hex:40");
    // Two listing lines for each of the 256 statements compiled.
    EXPECT_EQ(r.listing.size(), 2 * 256);  // the compile ends there: the 257th statement is not listed

    // The second byte of a statement is the 256th: overflow, its listing line holds both bytes.
    QStringList second(254, "stop");
    second << "speed(5)";
    r = compile_lines(second);
    EXPECT_TRUE(r.overflow);
    EXPECT_EQ(r.bytes[255], 65);
    EXPECT_EQ(r.bytes[256], 5);
    // Both bytes share the statement's line, so the 256th is at its end.
    EXPECT_TRUE(r.listing.last().endsWith("QuandrixCV( 256 )= 5  Hex:05"));

    // The first byte is the 256th: its second byte has no room and is not stored.
    QStringList first(255, "stop");
    first << "speed(5)";
    r = compile_lines(first);
    EXPECT_TRUE(r.overflow);
    EXPECT_EQ(r.bytes[256], 65);
    // The byte line holds only the 65; the value byte is neither stored nor listed.
    EXPECT_EQ(r.listing.last(), QString(44, u' ') + "QuandrixCV( 256 )= 65  Hex:41");

    // 253 one-byte statements and a two-byte one fill exactly 255 bytes.
    QStringList exact(253, "stop");
    exact << "speed(5)";
    r = compile_lines(exact);
    EXPECT_FALSE(r.overflow);
    EXPECT_EQ(r.stored, 255);
    EXPECT_EQ(r.bytes[256], 255);
}

TEST(MacroCompiler, ErrorsStoreNothingAndTheRestCompiles) {
    // speed(300) is out of range. It stores nothing, so speed(3) follows start directly and the
    // program still ends with 255.
    const CompileResult r = compile_lines({"start(fahrbit,1)", "speed(300)", "speed(3)", "end"});
    EXPECT_EQ(r.errors, 1);
    ASSERT_EQ(r.stored, 4);
    EXPECT_EQ((std::vector<int>{r.bytes[1], r.bytes[2], r.bytes[3], r.bytes[4]}), (std::vector<int>{144, 65, 3, 255}));
}

}  // namespace
