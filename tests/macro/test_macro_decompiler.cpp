// The decompiler: rows and source lines of byte strings, labels, unknown and undefined bytes, the walk's
// edges (bytes outside macros, the last entry, more than fifty macros).
#include "macro/MacroCompiler.h"
#include "macro/MacroDecompiler.h"
#include "macro/MacroFiles.h"

#include <gtest/gtest.h>

#include <vector>

using namespace macro;

namespace {

// Builds a memory whose entries 1..256 hold rest, with the given bytes copied from entry 1 on.
// Bytes past the 256th are ignored, and entries above 256 keep the zero of the value-initialised
// array. The default rest of 255 leaves the unused entries erased.
BlockArray memoryOf(const std::vector<int>& bytes, int rest = 255) {
    BlockArray m{};
    for (int k = 1; k <= 256; ++k) m[k] = rest;
    for (size_t i = 0; i < bytes.size() && i < 256; ++i) m[i + 1] = bytes[i];
    return m;
}

// The expected values of one MacroZeile; the label fields are not part of it.
struct Row {
    const char* kommando;
    const char* param;
    int befehl, bild, bedingung, zustand, wert;
    const char* beschreibung;
};

// Compares each field of Row against the table row, tagging failures with where.
void expectRow(const MacroZeile& z, const Row& r, const std::string& where) {
    EXPECT_EQ(z.Kommando, QString::fromUtf8(r.kommando)) << where;
    EXPECT_EQ(z.ParamText, QString::fromUtf8(r.param)) << where;
    EXPECT_EQ(z.Befehl, r.befehl) << where;
    EXPECT_EQ(z.BefehlBild, r.bild) << where;
    EXPECT_EQ(z.Bedingung, r.bedingung) << where;
    EXPECT_EQ(z.Zustand, r.zustand) << where;
    EXPECT_EQ(z.Wert, r.wert) << where;
    EXPECT_EQ(z.Beschreibung, QString::fromUtf8(r.beschreibung)) << where;
}

// Each case: the bytes of one command behind a start byte (144), the second row it gives.
struct CommandCase {
    // The command's bytes; the first one is also named in failure messages.
    std::vector<int> bytes;
    Row row;
};

TEST(MacroDecompiler, EveryCommandGivesItsRow) {
    // Output 27 has both state bits, so Zustand is 3 with no state text. Function 55 = 32+16+7
    // reads as a toggle of 44. Freeze packs its flags into Wert (94 gives 6). Waits show Wert*0,2
    // seconds: 10 gives 2 and 255 gives 51. Setflag puts the flag in Bedingung and the value in
    // Wert. Loop is picture 31 with Wert 4, and jmp(n) is picture 27+n. Conditions 7 and 12..14
    // give only the keyword and "unbekannte Bedingung".
    const CommandCase cases[] = {
        {{0}, {"output", "(0,0)", 13, 13, 0, 0, 0, "Ausgang 0 = aus"}},
        {{15}, {"output", "(7,1)", 13, 13, 0, 1, 7, "Ausgang 7 = ein"}},
        {{19}, {"output", "(3,t)", 13, 13, 0, 2, 3, "Ausgang 3 = umkehren"}},
        {{27}, {"output", "(3,t)", 13, 13, 0, 3, 3, "Ausgang 3 = "}},
        {{40, 12}, {"function", "(12,1)", 14, 14, 0, 1, 12, "Funktion 12 = ein"}},
        {{32, 0}, {"function", "(0,0)", 14, 14, 0, 0, 0, "Funktion 0 = aus"}},
        {{55, 44}, {"function", "(44,t)", 14, 14, 0, 2, 44, "Funktion 44 = umkehren"}},
        {{64}, {"stop", "", 12, 12, 0, 0, 0, "Nothalt"}},
        {{65, 100}, {"speed", "(100)", 11, 11, 0, 0, 100, "Fahrstufe = 100"}},
        {{66}, {"reload_speed", "", 17, 17, 0, 0, 0, "Fahrstufe laden"}},
        {{67}, {"save_speed", "", 16, 16, 0, 0, 0, "Fahrstufe speichern"}},
        {{80}, {"dir", "(0)", 10, 10, 0, 0, 0, "Fahrtrichtung rückwärts"}},
        {{81}, {"dir", "(1)", 10, 10, 0, 1, 0, "Fahrtrichtung vorwärts"}},
        {{82}, {"dir", "(t)", 10, 10, 0, 2, 0, "Fahrtrichtung umkehren"}},
        {{83}, {"dir", "(t)", 10, 10, 0, 2, 0, "Fahrtrichtung umkehren"}},
        {{88}, {"freeze", "(0,0,0)", 15, 15, 0, 0, 0, "Einfrieren von Fehler"}},
        {{89}, {"freeze", "(0,0,1)", 15, 15, 0, 0, 1, "Einfrieren von Fahrstufe"}},
        {{94}, {"freeze", "(1,1,0)", 15, 15, 0, 0, 6, "Einfrieren von Fahrtrichtung,Funktionen"}},
        {{95}, {"freeze", "(1,1,1)", 15, 15, 0, 0, 7, "Einfrieren von Fahrstufe,Fahrtrichtung,Funktionen"}},
        {{96}, {"skip", "(fahrbit,0)", 5, 5, 1, 0, 0, "wenn Lok steht"}},
        {{177}, {"wait", "(eingang1,1)", 9, 9, 2, 1, 0, "wenn Eingang1 = 3.3V"}},
        {{163}, {"wait", "(eingang3,0)", 9, 9, 4, 0, 0, "wenn Eingang3 = 0V"}},
        {{116}, {"skip", "(abcbremsen,1)", 5, 5, 5, 1, 0, "wenn ABC Bremsstrecke erreicht"}},
        {{100}, {"skip", "(abcbremsen,0)", 5, 5, 5, 0, 0, "wenn keine ABC Bremsstrecke"}},
        {{117}, {"skip", "(abclangsam,1)", 5, 5, 6, 1, 0, "wenn ABC Langsamfahrtstrecke erreicht"}},
        {{101}, {"skip", "(abclangsam,0)", 5, 5, 6, 0, 0, "wenn keine ABC Langsamfahrtstrecke"}},
        {{198}, {"end", "(dc,0)", 4, 4, 7, 0, 0, "wenn keine DC Bremsstrecke"}},
        {{214}, {"end", "(dc,1)", 4, 4, 7, 1, 0, "wenn DC Bremsstrecke erreicht"}},
        {{184, 5}, {"wait", "(function,1,5)", 9, 9, 8, 1, 5, "wenn F5 ein"}},
        {{105, 22}, {"skip", "(susifx,0,22)", 5, 5, 9, 0, 22, "wenn SUSIF22 aus"}},
        {{186, 255}, {"wait", "(istfahrstufe,1,255)", 9, 9, 10, 1, 255, "wenn IST-Fahrstufe gleich 255"}},
        {{107, 3}, {"skip", "(sollfahrstufe,0,3)", 5, 5, 11, 0, 3, "wenn SOLL-Fahrstufe ungleich 3"}},
        {{223, 7}, {"end", "(flag,1,7)", 4, 4, 12, 1, 7, "wenn Variable 7 = 1"}},
        {{224}, {"loop", "", 7, 31, 0, 0, 4, "springe zum Start"}},
        {{225}, {"jmp", "(1)", 7, 28, 0, 0, 1, "springe nach Marke1"}},
        {{227}, {"jmp", "(3)", 7, 30, 0, 0, 3, "springe nach Marke3"}},
        {{232, 10}, {"wait", "(time,,10)", 9, 9, 13, 0, 10, "warte 2 Sek."}},
        {{232, 7}, {"wait", "(time,,7)", 9, 9, 13, 0, 7, "warte 1,4 Sek."}},
        {{232, 0}, {"wait", "(time,,0)", 9, 9, 13, 0, 0, "warte 0 Sek."}},
        {{232, 255}, {"wait", "(time,,255)", 9, 9, 13, 0, 255, "warte 51 Sek."}},
        {{254, 31}, {"setflag", "(7,1)", 8, 8, 7, 0, 1, "Varibale 7 = 1"}},
        {{254, 2}, {"setflag", "(2,0)", 8, 8, 2, 0, 0, "Varibale 2 = 0"}},
        {{255}, {"end", "", 4, 4, 14, 0, 0, "Ablauf Ende!"}},
        // condition codes the language does not have: the keyword, no number byte, a line that fails
        {{135}, {"start", "", 3, 3, 0, 0, 0, "unbekannte Bedingung"}},
        {{124}, {"skip", "", 5, 5, 0, 1, 0, "unbekannte Bedingung"}},
        {{173}, {"wait", "", 9, 9, 0, 0, 0, "unbekannte Bedingung"}},
        {{222}, {"end", "()", 4, 4, 0, 1, 0, "unbekannte Bedingung"}},
    };
    for (const CommandCase& c : cases) {
        // The leading start byte 144 puts the command inside a macro.
        std::vector<int> bytes{144};
        bytes.insert(bytes.end(), c.bytes.begin(), c.bytes.end());
        bytes.push_back(64);  // a stop right behind: the command took exactly its own bytes
        MacroTab tab;
        // Entries after the case are 0 instead of erased.
        const RecompileResult r = recompile_memory(memoryOf(bytes, 0), tab);
        const std::string where = "bytes " + std::to_string(c.bytes[0]);
        // A case byte in group 4 (128..159, e.g. 135/32 = 4) is itself a start, so it opens macro
        // 2 and is its first row. Any other byte is row 2 of macro 1.
        const int firstStart = c.bytes[0] / 32 == 4 ? 2 : 1;  // a start byte opens a macro of its own
        ASSERT_EQ(r.macros, firstStart) << where;
        const int m = firstStart;
        const int row = firstStart == 2 ? 1 : 2;
        expectRow(tab(m, row), c.row, where);
        EXPECT_EQ(tab(m, row).LabelText, "") << where;
        if (c.bytes[0] == 255) continue;  // after the end the stop lies outside every macro
        // The stop must sit on the very next row, so the command used exactly its bytes and no
        // more.
        EXPECT_EQ(tab(m, row + 1).Kommando, "stop") << where;
        // Index 1 is the second source line, which is the case's command in both layouts: after
        // the start line of macro 1, or the start line of macro 2.
        EXPECT_EQ(r.source.value(1), QString::fromUtf8(c.row.kommando) + c.row.param)
            << where;
    }
}

TEST(MacroDecompiler, TheExampleMacro) {
    MacroTab tab;
    // The bytes the compiler produced for its worked listing: start, speed(100), wait(time,,10)
    // and end.
    const RecompileResult r = recompile_memory(memoryOf({144, 65, 100, 232, 10, 255}), tab);
    EXPECT_EQ(r.macros, 1);
    EXPECT_FALSE(r.tooMany);
    EXPECT_EQ(r.source, (QStringList{"start(fahrbit,1)", "speed(100)", "wait(time,,10)", "end"}));
    expectRow(tab(1, 1), {"start", "(fahrbit,1)", 3, 3, 1, 1, 0, "wenn Lok fährt"}, "start");
    expectRow(tab(1, 2), {"speed", "(100)", 11, 11, 0, 0, 100, "Fahrstufe = 100"}, "speed");
    expectRow(tab(1, 3), {"wait", "(time,,10)", 9, 9, 13, 0, 10, "warte 2 Sek."}, "wait");
    expectRow(tab(1, 4), {"end", "", 4, 4, 14, 0, 0, "Ablauf Ende!"}, "end");
    // Rows after the end are left empty.
    EXPECT_EQ(tab(1, 5), leer_zeile);
}

TEST(MacroDecompiler, LabelsGoOnTheRowOfTheNextCommand) {
    MacroTab tab;
    // 229, 231 and 230 are the labels m1, m3 and m2; 19 is output(3,t) and 225 is jmp(1).
    const RecompileResult r = recompile_memory(memoryOf({144, 229, 19, 231, 230, 225, 255}), tab);
    EXPECT_EQ(r.source, (QStringList{"start(fahrbit,1)", "m1:", "output(3,t)", "m3:", "m2:", "jmp(1)", "end"}));
    EXPECT_EQ(tab(1, 2).LabelText, "m1:");
    // The label picture is 24 plus the label number: 25 for m1, 26 for m2, 27 for m3.
    EXPECT_EQ(tab(1, 2).LabelBild, 25);
    EXPECT_EQ(tab(1, 2).LabelNr, 1);
    EXPECT_EQ(tab(1, 2).Kommando, "output");
    EXPECT_EQ(tab(1, 2).Beschreibung, "Ausgang 3 = umkehren");
    // Two labels in a row: the earlier one keeps a row of its own, the later one goes with the command.
    MacroZeile m3;
    m3.LabelText = "m3:";
    m3.LabelBild = 27;
    m3.LabelNr = 3;
    EXPECT_EQ(tab(1, 3), m3);
    // A label-only row counts as in use, so it is kept when the table is written out.
    EXPECT_TRUE(tab(1, 3).inUse());
    EXPECT_EQ(tab(1, 4).LabelText, "m2:");
    EXPECT_EQ(tab(1, 4).LabelBild, 26);
    EXPECT_EQ(tab(1, 4).LabelNr, 2);
    EXPECT_EQ(tab(1, 4).Kommando, "jmp");
    EXPECT_EQ(tab(1, 5).Kommando, "end");
    EXPECT_EQ(tab(1, 1).LabelText, "");
    EXPECT_EQ(source_lines(tab, r.macros), r.source) << "the rows give the source the walk wrote";
}

TEST(MacroDecompiler, UnknownBytesUseUpTheirRowAndWriteNoLine) {
    // Each value falls in a group without a command at that code, such as 68 after save_speed
    // (67), 228 between jmp(3) and m1:, or 233..253 after the timed wait.
    const std::vector<int> unknown{68, 79, 84, 87, 228, 233, 239, 240, 253};
    for (int b : unknown) {
        MacroTab tab;
        const RecompileResult r = recompile_memory(memoryOf({144, 64, b, 66, 255}), tab);
        EXPECT_EQ(r.source, (QStringList{"start(fahrbit,1)", "stop", "reload_speed", "end"})) << b;
        // The unknown byte still takes row 3, left empty, so the commands after it move down one
        // row.
        EXPECT_EQ(tab(1, 3), leer_zeile) << b;
        EXPECT_EQ(tab(1, 4).Kommando, "reload_speed") << b;
        EXPECT_EQ(tab(1, 5).Kommando, "end") << b;
    }
}

TEST(MacroDecompiler, OnlyBytesInsideAMacroCount) {
    MacroTab tab;
    // before the first start, between an end and the next start: skipped; a conditional end keeps the macro open
    const RecompileResult r =
        recompile_memory(memoryOf({64, 65, 1, 144, 198, 64, 255, 81, 19, 128, 255, 0, 0}, 0), tab);
    EXPECT_EQ(r.macros, 2);
    EXPECT_EQ(r.source, (QStringList{"start(fahrbit,1)", "end(dc,0)", "stop", "end", "start(fahrbit,0)", "end"}));
    EXPECT_EQ(tab(2, 1).Kommando, "start");
    EXPECT_EQ(tab(2, 2).Kommando, "end");
    // Macro 2 has only start and end, so its third row is empty.
    EXPECT_EQ(tab(2, 3), leer_zeile);

    // two start bytes without an end between them: two macros
    const RecompileResult two = recompile_memory(memoryOf({144, 64, 128, 65, 3}), tab);
    EXPECT_EQ(two.macros, 2);
    EXPECT_EQ(tab(1, 2).Kommando, "stop");
    // The second start byte, 128, opens macro 2 with speed as its second row even without an end
    // before it.
    EXPECT_EQ(tab(2, 2).Kommando, "speed");

    // an erased memory: nothing
    const RecompileResult none = recompile_memory(memoryOf({}), tab);
    EXPECT_EQ(none.macros, 0);
    EXPECT_TRUE(none.source.isEmpty());
    // Recompiling clears rows left in the table by earlier calls.
    EXPECT_EQ(tab, MacroTab());
}

TEST(MacroDecompiler, ACommandAtTheLastEntryReadsNoFurther) {
    // Each byte starts a two-byte command: speed, timed wait, setflag, function and
    // start(function).
    for (int b : {65, 232, 254, 40, 152}) {
        // Entry 1 is the start and entries 2..256 are stops before entry 256 is overwritten.
        BlockArray mem = memoryOf({144}, 64);
        mem[256] = b;
        mem[257] = 99;  // the rest of block 121 is no part of the memory
        MacroTab tab;
        const RecompileResult r = recompile_memory(mem, tab);
        EXPECT_EQ(r.macros, 1) << b;
        EXPECT_EQ(r.source.size(), 255) << b;  // the start and 254 stops
        EXPECT_EQ(r.source.last(), "stop") << b;
        // The command on entry 256 leaves no row, since its second byte would lie past the memory.
        EXPECT_EQ(tab(1, 256), leer_zeile) << b;
    }
}

// A full program (255 bytes) whose last macro has no end: the compiler left entry 256 at 255, which is no
// end of the program. Read as one, its source would need a 256th byte and could never be saved again.
TEST(MacroDecompiler, AFullProgramWithoutAnEndCompilesBackToTheSameBytes) {
    // Start, 252 stops and speed use entries 1..255, and the macro never ends.
    QStringList full{"start(fahrbit,1)"};
    for (int i = 0; i < 252; ++i) full << "stop";
    full << "speed(7)";  // a two-byte command ending at entry 255
    const CompileResult first = compile_lines(full);
    // Preconditions: the source compiles whole, fills exactly 255 entries and leaves entry 256
    // erased.
    ASSERT_EQ(first.errors, 0);
    ASSERT_FALSE(first.overflow);
    ASSERT_EQ(first.stored, 255);
    ASSERT_EQ(first.bytes[256], 255);

    BlockArray mem{};
    // Only entries 1..256 belong to the memory.
    for (int k = 1; k <= 256; ++k) mem[k] = first.bytes[k];
    MacroTab tab;
    const RecompileResult back = recompile_memory(mem, tab);
    // The erased entry 256 adds no "end" line to the source.
    EXPECT_EQ(back.source, full);
    EXPECT_EQ(tab(1, 254).Kommando, "speed");
    // Rows 1..254 hold start, 252 stops and speed, so row 255 stays empty.
    EXPECT_EQ(tab(1, 255), leer_zeile);
    const CompileResult second = compile_lines(back.source);
    EXPECT_FALSE(second.overflow) << "Speicherüberlauf";
    EXPECT_EQ(second.errors, 0);
    // Identical bytes mean the recompiled source fits without overflow and needs no 256th byte.
    EXPECT_EQ(second.bytes, first.bytes);

    // A two-byte command whose number would be entry 256 is no command either.
    mem[254] = 64;
    mem[255] = 65;
    const RecompileResult cut = recompile_memory(mem, tab);
    // Start plus the 253 stops on entries 2..254; the speed on entry 255 is dropped.
    EXPECT_EQ(cut.source.size(), 254);
    EXPECT_EQ(cut.source.last(), "stop");
    // The shortened source still fits in the memory.
    EXPECT_FALSE(compile_lines(cut.source).overflow);
}

TEST(MacroDecompiler, FiftyMacrosAtMost) {
    std::vector<int> bytes;
    // 51 macros of start and stop use 102 bytes.
    for (int i = 0; i < 51; ++i) bytes.insert(bytes.end(), {144, 64});
    MacroTab tab;
    const RecompileResult r = recompile_memory(memoryOf(bytes), tab);
    // The walk stops at macro 50 and reports the rest through tooMany; 50 macros of two lines each
    // make 100 source lines.
    EXPECT_TRUE(r.tooMany);
    EXPECT_EQ(r.macros, 50);
    EXPECT_EQ(r.source.size(), 100);
    EXPECT_EQ(tab(50, 2).Kommando, "stop");

    // Exactly 50 macros are all read, so tooMany stays false.
    bytes.resize(100);
    const RecompileResult fifty = recompile_memory(memoryOf(bytes), tab);
    EXPECT_FALSE(fifty.tooMany);
    EXPECT_EQ(fifty.macros, 50);
}

TEST(MacroDecompiler, EntriesNoByteCanHoldAreUnknownBytes) {
    // -1, 256 and 100000 are entries no byte can hold, and 65 is speed.
    BlockArray mem = memoryOf({144, -1, 256, 65, 100000, 255});
    MacroTab tab;
    const RecompileResult r = recompile_memory(mem, tab);
    EXPECT_EQ(r.source, (QStringList{"start(fahrbit,1)", "end"}));  // speed's value is no byte: no command
    // Each of entries 2..5 takes a row of its own but writes none: -1, 256, the speed missing its
    // value, and 100000. That puts the end on row 6.
    EXPECT_EQ(tab(1, 2), leer_zeile);
    EXPECT_EQ(tab(1, 6).Kommando, "end");
}

TEST(MacroDecompiler, WaitTextWithIntegers) {
    // Values are multiplied by 0,2 seconds and written with a decimal comma; whole results such as
    // 5 giving 1 have no fraction.
    EXPECT_EQ(wait_text(1), "warte 0,2 Sek.");
    EXPECT_EQ(wait_text(5), "warte 1 Sek.");
    EXPECT_EQ(wait_text(7), "warte 1,4 Sek.");
    EXPECT_EQ(wait_text(254), "warte 50,8 Sek.");
}

}  // namespace
