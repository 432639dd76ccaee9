// Building macro rows: the command builder answered directly (each command's fields and the bytes its
// source line compiles to), and the grid edited with the palette tools through real mouse events.
#include "MacroAnswers.h"
#include "MacroRows.h"

#include "cveditor/CVWin.h"
#include "link/TesterJob.h"
#include "macro/MacroCompiler.h"
#include "macro/MacroDecompiler.h"
#include "macro/MacroFiles.h"
#include "macro/Quandrix_Modul.h"
#include "macro/Quandrix_Win.h"
#include "support/Input.h"
#include "support/ProgramFixture.h"
#include "support/QtPrint.h"

#include <gtest/gtest.h>

namespace {

using testsupport::clickGridCell;
using testsupport::moveOverGridCell;
using testsupport::pressGridCell;
using testsupport::releaseGridCell;

using macrotest::macroRow;
// Ready-made rows for macro 1. Tests compare table rows to them with ==, so every field must
// match, label fields included.
MacroZeile start() { return macroRow(3, "start", "(fahrbit,1)", "wenn Lok fährt", 1, 1); }
MacroZeile ende() { return macroRow(4, "end", "", "Ablauf Ende!", 14); }
MacroZeile speed(int n) { return macroRow(11, "speed", QString("(%1)").arg(n), QString("Fahrstufe = %1").arg(n), 0, 0, n); }
// Label n uses picture 24 + n and text "mn:": m2 gets picture 26 and "m2:", as the label tool sets
// it.
MacroZeile labelled(MacroZeile z, int n) {
    z.LabelNr = n;
    z.LabelBild = 24 + n;
    z.LabelText = QString("m%1:").arg(n);
    return z;
}

class MacroRows : public testsupport::ProgramTest {
protected:
    // Scripted answers for the editor's questions. It also records each question asked (gefragt)
    // and the last condition question (paraGefragt).
    macrotest::Antworten a;
    Quandrix_Win& win() { return prg().Quandrix_Win(); }
    Quandrix_Modul& q() { return prg().Quandrix_Modul(); }
    plat::Grid& grid() { return win().Macro; }
    // Macro 1 is the only macro these tests fill, so row r always means a row of macro 1.
    MacroZeile& z(int r) { return q().macrotab(1, r); }

    // The editor open on macro 1 made of `rows` (rows 1..n), the questions answered by `a`.
    void zeige(const std::vector<MacroZeile>& rows) {
        // The table is emptied first so that nothing of an earlier case survives. With akt_macro
        // set to 1, write_macro_to_macrotab then redraws the grid from macro 1.
        q().macrotab.erase();
        for (size_t i = 0; i < rows.size(); ++i) q().macrotab(1, static_cast<int>(i) + 1) = rows[i];
        q().macro_anzahl = 1;
        win().oeffnen(prg().CVWin());
        win().setFragen(&a);
        q().akt_macro = 1;
        win().write_macro_to_macrotab();
    }
    // The standard macro: start, speed 10, 20, 30, end (grid rows 1..5).
    void zeigeFuenf() { zeige({start(), speed(10), speed(20), speed(30), ende()}); }

    // Picks a tool the way a user does, by a click on its row in column 0 of the palette grid.
    void werkzeug(int tool) { clickGridCell(win().Auswahl, tool, 0); }

    // Rows 1..the last in use of macro 1, as the source line each makes ("m1: speed(10)", "" when empty).
    QStringList tabelle() {
        // The list runs to the last row holding a command or a label, and empty rows before it
        // come out as "". A label-only row gives "m2:" and a labelled command "m2: speed(20)"; the
        // space is added only when the row holds a command.
        int last = 0;
        for (int r = 1; r <= MacroTab::MaxRow; ++r)
            if (z(r).inUse() || z(r).LabelNr) last = r;
        QStringList l;
        for (int r = 1; r <= last; ++r) {
            QString s = z(r).LabelText;
            if (!s.isEmpty() && z(r).inUse()) s += ' ';
            l << s + z(r).Kommando + z(r).ParamText;
        }
        return l;
    }

    // The grid shows the table: one row per table row up to its last, pictures and texts as the rows say.
    ::testing::AssertionResult gridZeigtTabelle() {
        // Each grid row from 1 up (row 0 is the head) must show its table row's text, command
        // picture and label picture at height 600. Pictures are compared as images because QPixmap
        // has no equality operator.
        auto& w = win();
        for (int r = 1; r < grid().Rows(); ++r) {
            const MacroZeile& row = z(r);
            if (grid().TextMatrix(r, 2) != row.Beschreibung)
                return ::testing::AssertionFailure() << "row " << r << " text " << grid().TextMatrix(r, 2).toStdString();
            if (grid().CellPicture(r, 1).toImage() != w.bild(row.BefehlBild).toImage())
                return ::testing::AssertionFailure() << "row " << r << " command picture";
            if (grid().CellPicture(r, 0).toImage() != w.bild(row.LabelBild).toImage())
                return ::testing::AssertionFailure() << "row " << r << " label picture";
            if (grid().RowHeight(r) != 600) return ::testing::AssertionFailure() << "row " << r << " height";
        }
        // Table rows from the grid's row count up to MaxRow must be empty, so no table row in use
        // lies past the grid.
        for (int r = grid().Rows(); r <= MacroTab::MaxRow; ++r)
            if (z(r) != leer_zeile) return ::testing::AssertionFailure() << "table row " << r << " past the grid in use";
        return ::testing::AssertionSuccess();
    }

    // The bytes the macro's source lines compile to (only the first macro's, up to its end byte).
    std::vector<int> bytes() {
        // Only the first macro's source is compiled. The bytes from entry 1 up to the stored count
        // are returned, which leaves out the filler after the end.
        const macro::CompileResult c = macro::compile_lines(macro::source_lines(q().macrotab, 1));
        EXPECT_EQ(c.errors, 0) << c.listing.join("\n").toStdString();
        return std::vector<int>(c.bytes.begin() + 1, c.bytes.begin() + 1 + c.stored);
    }
};

// ---- the row builder ------------------------------------------------------------------------------------

struct Build {
    const char* what;
    int tool;
    int row;  // 1 the start row, 2 a command row, 3 the end row
    std::function<void(macrotest::Antworten&)> answer;
    QString kommando, param, text;
    // Expected values of the row's Bedingung, Zustand, Wert and command picture after the answer.
    int bedingung, zustand, wert, bild;
    std::vector<int> code;  // the statement's bytes
};

// A condition answer: the kind of condition, its state and its number, in that order.
macro::ParaFrage kind(int k, int zst = 0, int wert = 0) {
    macro::ParaFrage p;
    p.Bedingung = k;
    p.Zustand = zst;
    p.Wert = wert;
    return p;
}

// Some rules can be read off these entries. A direction byte is 80 plus the answer (0, 1, 2 give
// 80, 81, 82), and a freeze byte is 88 plus the bits (5 gives 93, 2 gives 90). A jump to label n
// is 224 plus n with picture 27 plus n (3 gives 227 and 30), while target 4 becomes the loop, byte
// 224 and picture 31. A time wait shows its number times 0,2 s: 7 gives 1,4 and 10 gives 2.
const Build kBuilds[] = {
    {"speed 80", 11, 2, [](auto& a) { a.wert = 80; }, "speed", "(80)", "Fahrstufe = 80", 0, 0, 80, 11, {65, 80}},
    {"speed 0", 11, 2, [](auto& a) { a.wert = 0; }, "speed", "(0)", "Fahrstufe = 0", 0, 0, 0, 11, {65, 0}},
    {"function 12 toggled", 14, 2, [](auto& a) { a.nr = 12, a.zustand = 2; }, "function", "(12,t)",
     "Funktion 12 = umkehren", 0, 2, 12, 14, {48, 12}},
    {"function 44 off", 14, 2, [](auto& a) { a.nr = 44, a.zustand = 0; }, "function", "(44,0)", "Funktion 44 = aus", 0,
     0, 44, 14, {32, 44}},
    {"output 3 on", 13, 2, [](auto& a) { a.nr = 3, a.zustand = 1; }, "output", "(3,1)", "Ausgang 3 = ein", 0, 1, 3, 13,
     {11}},
    {"output 7 toggled", 13, 2, [](auto& a) { a.nr = 7, a.zustand = 2; }, "output", "(7,t)", "Ausgang 7 = umkehren", 0,
     2, 7, 13, {23}},
    {"flag 3 set to 1", 8, 2, [](auto& a) { a.nr = 3, a.wert = 1; }, "setflag", "(3,1)", "Varibale 3 = 1", 3, 0, 1, 8,
     {254, 27}},
    {"flag 0 set to 0", 8, 2, [](auto& a) { a.nr = 0, a.wert = 0; }, "setflag", "(0,0)", "Varibale 0 = 0", 0, 0, 0, 8,
     {254, 16}},
    {"direction reverse", 10, 2, [](auto& a) { a.wert = 2; }, "dir", "(t)", "Fahrtrichtung umkehren", 0, 2, 0, 10, {82}},
    {"direction forward", 10, 2, [](auto& a) { a.wert = 1; }, "dir", "(1)", "Fahrtrichtung vorwärts", 0, 1, 0, 10, {81}},
    {"direction backward", 10, 2, [](auto& a) { a.wert = 0; }, "dir", "(0)", "Fahrtrichtung rückwärts", 0, 0, 0, 10,
     {80}},
    {"freeze nothing", 15, 2, [](auto& a) { a.bits = 0; }, "freeze", "(0,0,0)", "Einfrieren von Fehler", 0, 0, 0, 15,
     {88}},
    {"freeze speed and functions", 15, 2, [](auto& a) { a.bits = 5; }, "freeze", "(1,0,1)",
     "Einfrieren von Fahrstufe,Funktionen", 0, 0, 5, 15, {93}},
    {"freeze direction", 15, 2, [](auto& a) { a.bits = 2; }, "freeze", "(0,1,0)", "Einfrieren von Fahrtrichtung", 0, 0,
     2, 15, {90}},
    {"stop", 12, 2, {}, "stop", "", "Nothalt", 0, 0, 0, 12, {64}},
    {"save speed", 16, 2, {}, "save_speed", "", "Fahrstufe speichern", 0, 0, 0, 16, {67}},
    {"reload speed", 17, 2, {}, "reload_speed", "", "Fahrstufe laden", 0, 0, 0, 17, {66}},
    {"jump to label 1", 7, 2, [](auto& a) { a.marke_nr = 1; }, "jmp", "(1)", "springe nach Marke1", 0, 0, 1, 28, {225}},
    {"jump to label 3", 7, 2, [](auto& a) { a.marke_nr = 3; }, "jmp", "(3)", "springe nach Marke3", 0, 0, 3, 30, {227}},
    {"jump to the start", 7, 2, [](auto& a) { a.marke_nr = 4; }, "loop", "", "springe zum Start", 0, 0, 4, 31, {224}},
    {"wait 1,4 s", 9, 2, [](auto& a) { a.para = kind(13, 0, 7); }, "wait", "(time,,7)", "warte 1,4 Sek.", 13, 0, 7, 9,
     {232, 7}},
    {"wait 2 s", 9, 2, [](auto& a) { a.para = kind(13, 1, 10); }, "wait", "(time,,10)", "warte 2 Sek.", 13, 0, 10, 9,
     {232, 10}},
    {"wait for F5 on", 9, 2, [](auto& a) { a.para = kind(8, 1, 5); }, "wait", "(function,1,5)", "auf F5 ein", 8, 1, 5, 9,
     {184, 5}},
    {"wait for the loco to stand", 9, 2, [](auto& a) { a.para = kind(1, 0); }, "wait", "(fahrbit,0)", "auf Lok steht", 1,
     0, 0, 9, {160}},
    {"wait for flag 7 = 1", 9, 2, [](auto& a) { a.para = kind(12, 1, 7); }, "wait", "(flag,1,7)", "auf Variable 7 = 1",
     12, 1, 7, 9, {191, 7}},
    {"wait for actual speed not 0", 9, 2, [](auto& a) { a.para = kind(10, 0, 0); }, "wait", "(istfahrstufe,0,0)",
     "auf IST-Fahrstufe ungleich 0", 10, 0, 0, 9, {170, 0}},
    {"skip unless SUSI F22 off", 5, 2, [](auto& a) { a.para = kind(9, 0, 22); }, "skip", "(susifx,0,22)",
     "wenn SUSIF22 aus", 9, 0, 22, 5, {105, 22}},
    {"skip on an ABC braking section", 5, 2, [](auto& a) { a.para = kind(5, 1); }, "skip", "(abcbremsen,1)",
     "wenn ABC Bremsstrecke erreicht", 5, 1, 0, 5, {116}},
    {"skip when the set speed is 255", 5, 2, [](auto& a) { a.para = kind(11, 1, 255); }, "skip", "(sollfahrstufe,1,255)",
     "wenn SOLL-Fahrstufe gleich 255", 11, 1, 255, 5, {123, 255}},
    {"skip on a DC section", 5, 2, [](auto& a) { a.para = kind(7, 0); }, "skip", "(dc,0)", "wenn keine DC Bremsstrecke",
     7, 0, 0, 5, {102}},
    {"start on input 3 high", 3, 1, [](auto& a) { a.para = kind(4, 1); }, "start", "(eingang3,1)",
     "wenn Eingang3 = 3.3V", 4, 1, 0, 3, {147}},
    {"start on ABC slow section", 3, 1, [](auto& a) { a.para = kind(6, 0); }, "start", "(abclangsam,0)",
     "wenn keine ABC Langsamfahrtstrecke", 6, 0, 0, 3, {133}},
    {"end always", 4, 3, [](auto& a) { a.para = kind(14, 1, 9); }, "end", "", " Macro Ende!", 14, 0, 0, 4, {255}},
    {"end on input 1 high", 4, 3, [](auto& a) { a.para = kind(2, 1); }, "end", "(eingang1,1)", "wenn Eingang1 = 3.3V", 2,
     1, 0, 4, {209}},
    {"end on input 2 low", 4, 3, [](auto& a) { a.para = kind(3, 0); }, "end", "(eingang2,0)", "wenn Eingang2 = 0V", 3, 0,
     0, 4, {194}},
};

// Each build starts from start, a stop labelled m2 and end, so the new command must replace every
// field of a filled row except the label.
TEST_F(MacroRows, EachCommandFillsItsRowAndCompilesToItsBytes) {
    for (const Build& b : kBuilds) {
        SCOPED_TRACE(b.what);
        // A row that held another command before: the new one replaces all of it but the label.
        zeige({start(), labelled(macroRow(12, "stop", "", "Nothalt"), 2), ende()});
        // The answers are reset for every build; commands that ask nothing leave them empty.
        a = {};
        // Parts of an answer can be dropped: "end always" answers state 1 and number 9 but its row
        // keeps 0 and 0, and a time wait answered with state 1 keeps Zustand 0.
        if (b.answer) b.answer(a);
        grid().setRow(b.row);
        z(b.row).Befehl = z(b.row).BefehlBild = b.tool;  // as placing it from the palette does
        // Parameter asks the question for the current grid row and returns true once it has filled
        // the row from the answer.
        ASSERT_TRUE(win().Parameter(b.tool));
        const MacroZeile& r = z(b.row);
        EXPECT_EQ(r.Kommando, b.kommando);
        EXPECT_EQ(r.ParamText, b.param);
        EXPECT_EQ(r.Beschreibung, b.text);
        EXPECT_EQ(r.Bedingung, b.bedingung);
        EXPECT_EQ(r.Zustand, b.zustand);
        EXPECT_EQ(r.Wert, b.wert);
        EXPECT_EQ(r.BefehlBild, b.bild);
        EXPECT_EQ(grid().TextMatrix(b.row, 2), b.text);
        EXPECT_EQ(grid().CellPicture(b.row, 1).toImage(), win().bild(b.bild).toImage());
        EXPECT_EQ(r.LabelText, b.row == 2 ? "m2:" : "") << "the label stays";

        // The source line compiles to the command's bytes, between the start and end bytes.
        std::vector<int> want = b.row == 1 ? b.code : std::vector<int>{144};
        want.push_back(230);  // m2:
        if (b.row == 2) want.insert(want.end(), b.code.begin(), b.code.end());
        else want.push_back(64);  // stop
        if (b.row == 3) want.insert(want.end(), b.code.begin(), b.code.end());
        else want.push_back(255);
        EXPECT_EQ(bytes(), want);

        // Read back from the decoder, the bytes give the same row.
        macro::CompileResult c = macro::compile_lines(macro::source_lines(q().macrotab, 1));
        BlockArray mem{};
        for (int k = 1; k <= 256; ++k) mem[k] = c.bytes[k];
        MacroTab back;
        macro::recompile_memory(mem, back);
        const MacroZeile& d = back(1, b.row);
        EXPECT_EQ(d.Kommando + d.ParamText, r.Kommando + r.ParamText);
        // A read-back end says "Ablauf Ende!", a read-back wait "wenn" where the editor says "auf".
        if (b.tool == 9 && r.Bedingung != 13) {
            EXPECT_EQ(d.Beschreibung, QString(r.Beschreibung).replace(0, 3, "wenn"));
        } else if (b.tool != 4) {
            EXPECT_EQ(d.Beschreibung, r.Beschreibung);
        }
    }
}

TEST_F(MacroRows, EachQuestionStartsFromTheRowsValues) {
    // The speed row also holds 4 and 2 in its other fields. Each question opens with the values it
    // takes from the row, as the recorded strings show, e.g. "variable 4 80" for the flag tool.
    zeige({start(), macroRow(11, "speed", "(80)", "Fahrstufe = 80", 4, 2, 80), ende()});
    grid().setRow(2);
    struct Case {
        int tool;
        QString asked;
    };
    const Case cases[] = {
        {11, "fahrstufe 80"},     {13, "ausgfkt 0 80 2"}, {14, "ausgfkt 1 80 2"}, {10, "richtung 2"},
        {8, "variable 4 80"},     {15, "einfrieren 80"},  {7, "marke 80 start"},  {5, "bedingung 4 2 80"},
        {9, "bedingung 4 2 80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        a.gefragt.clear();
        // With antwortet false every question goes unanswered, so Parameter returns false and the
        // row keeps speed(80).
        a.antwortet = false;
        EXPECT_FALSE(win().Parameter(c.tool));
        EXPECT_EQ(a.gefragt, QStringList{c.asked});
        EXPECT_EQ(z(2).Kommando + z(2).ParamText, "speed(80)") << "no answer: the row stays";
    }
    // The condition question: caption, and which of "time" and "immer" the command can take.
    struct Para {
        int tool, row;
        QString caption;
        bool zeit, immer;
    };
    // Only the wait offers time and only the end offers "immer"; the start and skip offer neither.
    const Para paras[] = {
        {3, 1, "Ablauf-Start, wenn ..", false, false},
        {4, 3, "Ablauf-Ende, wenn ..", false, true},
        {5, 2, "Überspring nächstes Kommando, wenn ..", false, false},
        {9, 2, "Warte, wenn ..", true, false},
    };
    for (const Para& p : paras) {
        SCOPED_TRACE(p.tool);
        grid().setRow(p.row);
        // antwortet is still false, so these questions go unanswered; only what was asked is
        // checked.
        win().Parameter(p.tool);
        EXPECT_EQ(a.paraGefragt.Caption, p.caption);
        EXPECT_EQ(a.paraGefragt.zeitWaehlbar, p.zeit);
        EXPECT_EQ(a.paraGefragt.immerWaehlbar, p.immer);
        EXPECT_EQ(a.paraGefragt.Befehl, p.tool);
    }
}

// Each answer is out of range for its command: Parameter returns false and the row stays equal to
// speed(80) in every field. Beside answers accepted elsewhere in this file they mark edges: jump
// targets 0 and 5 are refused while 1 to 4 are taken, SUSI function 21 is refused while 22 is
// taken, and a condition state of 2 is refused.
TEST_F(MacroRows, AnswersTheRowCannotHoldLeaveItAsItWas) {
    struct Bad {
        const char* what;
        int tool;
        std::function<void(macrotest::Antworten&)> answer;
    };
    const Bad bad[] = {
        {"jump without target", 7, [](auto& a) { a.marke_nr = 0; }},
        {"jump to 5", 7, [](auto& a) { a.marke_nr = 5; }},
        {"speed 256", 11, [](auto& a) { a.wert = 256; }},
        {"flag 8", 8, [](auto& a) { a.nr = 8; }},
        {"flag value 2", 8, [](auto& a) { a.nr = 1, a.wert = 2; }},
        {"direction 3", 10, [](auto& a) { a.wert = 3; }},
        {"output 8", 13, [](auto& a) { a.nr = 8; }},
        {"function -1", 14, [](auto& a) { a.nr = -1; }},
        {"state 3", 14, [](auto& a) { a.zustand = 3; }},
        {"freeze 8", 15, [](auto& a) { a.bits = 8; }},
        {"no kind", 5, [](auto& a) { a.para = kind(0); }},
        {"time for a skip", 5, [](auto& a) { a.para = kind(13, 0, 5); }},
        {"immer for a wait", 9, [](auto& a) { a.para = kind(14); }},
        {"SUSI function 21", 9, [](auto& a) { a.para = kind(9, 0, 21); }},
        {"flag 8 in a condition", 5, [](auto& a) { a.para = kind(12, 0, 8); }},
        {"state 2 in a condition", 5, [](auto& a) { a.para = kind(1, 2); }},
    };
    zeige({start(), speed(80), ende()});
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        a = {};
        b.answer(a);
        grid().setRow(2);
        EXPECT_FALSE(win().Parameter(b.tool));
        EXPECT_EQ(z(2), speed(80));
    }
    // Numbers that are no command, and the rows outside the macro, do nothing.
    a = {};
    a.gefragt.clear();
    for (int tool : {0, 1, 2, 6, 18, -1}) EXPECT_FALSE(win().Parameter(tool));
    EXPECT_TRUE(a.gefragt.isEmpty());
}

// waehrend runs while the question is open and records whether the window was disabled at that
// moment. After the answer the window is enabled and active again, and row 3 holds the answered
// speed.
TEST_F(MacroRows, TheEditorTakesNoInputWhileAQuestionIsOpen) {
    zeigeFuenf();
    bool gesperrt = false;
    a.waehrend = [&] { gesperrt = !win().Enabled(); };
    a.wert = 99;
    grid().setRow(3);
    ASSERT_TRUE(win().Parameter(11));
    EXPECT_TRUE(gesperrt) << "grid, palette and menus wait for the answer";
    EXPECT_TRUE(win().Enabled());
    EXPECT_EQ(plat::Form::activeForm(), &win());
    EXPECT_EQ(z(3).Wert, 99);
}

// stop, save_speed and reload_speed take no parameter, so each must empty the "(80)" left from the
// speed. A jump answered with target 4 becomes "loop", also without one.
TEST_F(MacroRows, ParameterlessCommandsClearAnEarlierParameterText) {
    zeige({start(), speed(80), ende()});
    for (int tool : {12, 16, 17}) {
        z(2) = speed(80);
        grid().setRow(2);
        ASSERT_TRUE(win().Parameter(tool));
        EXPECT_EQ(z(2).ParamText, "");
    }
    z(2) = speed(80);
    a.marke_nr = 4;
    ASSERT_TRUE(win().Parameter(7));
    EXPECT_EQ(z(2).Kommando + z(2).ParamText, "loop");
}

// ---- labels ---------------------------------------------------------------------------------------------

TEST_F(MacroRows, LabelsGoOnRowsTwoToTheLastAndNoChoiceKeepsTheOldLabel) {
    zeigeFuenf();
    werkzeug(6);
    a.marke_nr = 2;
    // Placing a label fills the row's three label fields, moves the current cell to column 0 and
    // hands back the cursor tool.
    clickGridCell(grid(), 3, 1);
    EXPECT_EQ(a.gefragt, QStringList{"marke 0 -"}) << "the start is no label";
    EXPECT_EQ(z(3).LabelText, "m2:");
    EXPECT_EQ(z(3).LabelBild, 26);
    EXPECT_EQ(z(3).LabelNr, 2);
    EXPECT_EQ(grid().Col(), 0);
    EXPECT_EQ(win().akt_werkzeug, 0);

    // On the end row it works; on row 1 and the head row nothing is asked.
    werkzeug(6);
    a.marke_nr = 3;
    clickGridCell(grid(), 5, 0);
    EXPECT_EQ(z(5).LabelText, "m3:");
    a.gefragt.clear();
    werkzeug(6);
    clickGridCell(grid(), 1, 2);
    werkzeug(6);
    clickGridCell(grid(), 0, 1);
    EXPECT_TRUE(a.gefragt.isEmpty());
    // The start row is compared with ==, so not even one of its label fields has changed.
    EXPECT_EQ(z(1), start());

    // While the question is open the row shows the placeholder flag; no choice restores the row.
    QString placeholder;
    bool flag = false;
    // The callback looks at row 3 while the question is open: its label text is the placeholder "m
    // :" and column 0 shows picture 6, the tool's own picture.
    a.waehrend = [&] {
        placeholder = z(3).LabelText;
        flag = grid().CellPicture(3, 0).toImage() == win().bild(6).toImage();
    };
    // Target 0 is no choice. Row 3 gets back m2 with number 2, and row 2, which had no label, is
    // left with none.
    a.marke_nr = 0;
    werkzeug(6);
    clickGridCell(grid(), 3, 2);
    EXPECT_EQ(placeholder, "m :");
    EXPECT_TRUE(flag);
    EXPECT_EQ(z(3).LabelText, "m2:");
    EXPECT_EQ(z(3).LabelNr, 2);
    werkzeug(6);
    clickGridCell(grid(), 2, 2);
    EXPECT_EQ(z(2), speed(10)) << "no stray \"m :\"";
    EXPECT_TRUE(gridZeigtTabelle());
    // Row 3 keeps m2 and the end row carries m3.
    EXPECT_EQ(tabelle(), (QStringList{"start(fahrbit,1)", "speed(10)", "m2: speed(20)", "speed(30)", "m3: end"}));
}

// ---- the grid tools -------------------------------------------------------------------------------------

TEST_F(MacroRows, DeleteRemovesCommandRowsAndLabels) {
    // In column 1 the eraser removes the whole row and pulls the rows below up with their labels;
    // the grid shrinks to the head plus four rows.
    zeige({start(), speed(10), labelled(speed(20), 1), speed(30), labelled(ende(), 2)});
    werkzeug(1);
    clickGridCell(grid(), 2, 1);
    EXPECT_EQ(tabelle(), (QStringList{"start(fahrbit,1)", "m1: speed(20)", "speed(30)", "m2: end"}));
    EXPECT_EQ(grid().Rows(), 5);
    EXPECT_TRUE(gridZeigtTabelle());
    EXPECT_EQ(win().akt_werkzeug, 1) << "the eraser stays selected";

    // Start row, end row, a release over the end row or over row 1: nothing.
    clickGridCell(grid(), 1, 1);
    // Rows 1 and 4 are now the start and the end. A press and release act only when neither lies
    // on one of them: 2 to 4 ends on the end row, 1 to 2 starts on the start row, and 2 to 1 in
    // column 0 ends on it.
    clickGridCell(grid(), 4, 1);
    pressGridCell(grid(), 2, 1);
    releaseGridCell(grid(), 4, 1);
    pressGridCell(grid(), 1, 1);
    releaseGridCell(grid(), 2, 1);
    pressGridCell(grid(), 2, 0);
    releaseGridCell(grid(), 1, 0);
    clickGridCell(grid(), 3, 2);  // the description column deletes nothing
    EXPECT_EQ(tabelle(), (QStringList{"start(fahrbit,1)", "m1: speed(20)", "speed(30)", "m2: end"}));

    // Column 0 takes the label away, also on the end row.
    clickGridCell(grid(), 4, 0);
    // In column 0 only the label goes, and row 2 then equals speed(20) in every field.
    clickGridCell(grid(), 2, 0);
    EXPECT_EQ(tabelle(), (QStringList{"start(fahrbit,1)", "speed(20)", "speed(30)", "end"}));
    EXPECT_EQ(z(2), speed(20));
    EXPECT_TRUE(gridZeigtTabelle());

    // Down to start and end.
    clickGridCell(grid(), 2, 1);
    // Two clicks remove both speeds. The third lands on row 2, which is now the end row, and
    // removes nothing.
    clickGridCell(grid(), 2, 1);
    clickGridCell(grid(), 2, 1);
    EXPECT_EQ(tabelle(), (QStringList{"start(fahrbit,1)", "end"}));
    EXPECT_TRUE(gridZeigtTabelle());
}

// A click on the start row opens the empty row in front of row 2, and a click on any other row
// opens it in front of that row, so the clicked row and those below move down whatever the column.
TEST_F(MacroRows, InsertOpensAnEmptyRowAndStopsAtTheTableEnd) {
    zeige({start(), speed(10), ende()});
    werkzeug(2);
    clickGridCell(grid(), 1, 2);  // on the start row: in front of row 2
    EXPECT_EQ(tabelle(), (QStringList{"start(fahrbit,1)", "", "speed(10)", "end"}));
    clickGridCell(grid(), 4, 1);  // on the end row: the end moves down
    EXPECT_EQ(tabelle(), (QStringList{"start(fahrbit,1)", "", "speed(10)", "", "end"}));
    clickGridCell(grid(), 3, 0);
    EXPECT_EQ(tabelle(), (QStringList{"start(fahrbit,1)", "", "", "speed(10)", "", "end"}));
    // The head row plus six table rows.
    EXPECT_EQ(grid().Rows(), 7);
    EXPECT_TRUE(gridZeigtTabelle());
    EXPECT_EQ(win().akt_werkzeug, 2) << "the insert tool stays selected";

    // The end row on the table's last row: the macro is full.
    std::vector<MacroZeile> voll(MacroTab::MaxRow);
    // A macro as long as the table: start on row 1, end on row MaxRow, and empty rows between.
    voll.front() = start();
    voll.back() = ende();
    zeige(voll);
    ASSERT_EQ(grid().Rows(), MacroTab::MaxRow + 1);
    werkzeug(2);
    // The grid is scrolled so the clicked row is in view. The click on the end row finds no row
    // free after it and only shows the message.
    grid().setTopRow(MacroTab::MaxRow);
    clickGridCell(grid(), MacroTab::MaxRow, 1);
    EXPECT_EQ(win().KomTxt.Text(), "Ablauf ist voll!");
    EXPECT_EQ(grid().Rows(), MacroTab::MaxRow + 1);
    EXPECT_EQ(z(MacroTab::MaxRow), ende());
    // One row less, and the insert works.
    q().macrotab(1, MacroTab::MaxRow - 1) = ende();
    // With the end one row higher and the last row free, the insert on the end row pushes the end
    // into row MaxRow, and the grid keeps MaxRow rows plus the head.
    q().macrotab(1, MacroTab::MaxRow) = leer_zeile;
    win().write_macro_to_macrotab();
    grid().setTopRow(MacroTab::MaxRow - 1);
    clickGridCell(grid(), MacroTab::MaxRow - 1, 1);
    EXPECT_EQ(z(MacroTab::MaxRow), ende());
    EXPECT_EQ(grid().Rows(), MacroTab::MaxRow + 1);
}

// The press picks up row 3. Dragging over the start row or down to the end row is shown as not
// possible, and over row 4 as a move from 3 to 4.
TEST_F(MacroRows, MoveTakesTwoClicksAndShowsWhereItGoes) {
    zeige({start(), speed(10), speed(20), speed(30), speed(40), ende()});
    werkzeug(3);
    pressGridCell(grid(), 3, 1);
    EXPECT_EQ(win().Zeile_von, 3);
    EXPECT_EQ(win().KomTxt.Text(), "Zeile 3 verschieben");
    moveOverGridCell(grid(), 1, 1, Qt::LeftButton);
    EXPECT_EQ(win().KomTxt.Text(), "verschieben nicht möglich!");
    moveOverGridCell(grid(), 6, 2, Qt::LeftButton);
    EXPECT_EQ(win().KomTxt.Text(), "verschieben nicht möglich!");
    moveOverGridCell(grid(), 4, 2, Qt::LeftButton);
    EXPECT_EQ(win().KomTxt.Text(), "Zeile 3 nach 4 verschieben");
    EXPECT_EQ(grid().Row(), 4) << "the current cell follows the pointer";
    EXPECT_EQ(grid().Col(), 2);
    // Released over the source row: the move waits for the next click.
    moveOverGridCell(grid(), 3, 1, Qt::LeftButton);
    // A release on the row the move began keeps it pending, and plain pointer movement keeps
    // updating the text.
    releaseGridCell(grid(), 3, 1);
    EXPECT_EQ(win().Zeile_von, 3);
    moveOverGridCell(grid(), 5, 1);  // the pointer passing over without a button
    EXPECT_EQ(win().KomTxt.Text(), "Zeile 3 nach 5 verschieben");
    // This click completes the move: row 5's speed(40) is replaced by speed(20) and row 3 is left
    // empty, with no rows shifted.
    clickGridCell(grid(), 5, 1);
    EXPECT_EQ(win().Zeile_von, 0);
    EXPECT_EQ(win().KomTxt.Text(), "");
    EXPECT_EQ(tabelle(), (QStringList{"start(fahrbit,1)", "speed(10)", "", "speed(30)", "speed(20)", "end"}));
    EXPECT_TRUE(gridZeigtTabelle());
    EXPECT_EQ(win().akt_werkzeug, 3);

    // A move put down on the head row, the start row or the end row ends without a change.
    for (int target : {0, 1, 6}) {
        // Each drop on the head, start or end row ends the pending move, clears the text and
        // changes nothing.
        SCOPED_TRACE(target);
        pressGridCell(grid(), 2, 1);
        ASSERT_EQ(win().Zeile_von, 2);
        releaseGridCell(grid(), 2, 1);
        clickGridCell(grid(), target, 1);
        EXPECT_EQ(win().Zeile_von, 0);
        EXPECT_EQ(win().KomTxt.Text(), "");
    }
    EXPECT_EQ(tabelle(), (QStringList{"start(fahrbit,1)", "speed(10)", "", "speed(30)", "speed(20)", "end"}));
    // The start and end rows cannot be picked up.
    clickGridCell(grid(), 1, 1);
    clickGridCell(grid(), 6, 1);
    EXPECT_EQ(win().Zeile_von, 0);
}

// Row 2 carries label m1, which travels with it when the row is moved.
TEST_F(MacroRows, APendingMoveEndsWithTheNextReleaseWhateverTheTool) {
    zeige({start(), labelled(speed(10), 1), speed(20), speed(30), ende()});
    werkzeug(3);
    clickGridCell(grid(), 2, 1);
    ASSERT_EQ(win().Zeile_von, 2);
    // Another tool chosen in between: the move completes, and that tool acts on the same click.
    werkzeug(2);
    // The click first completes the move into row 4, replacing speed(30) and leaving row 2 empty.
    // The insert tool then opens an empty row in front of row 4, which pushes the moved row to 5.
    clickGridCell(grid(), 4, 1);
    EXPECT_EQ(win().Zeile_von, 0);
    EXPECT_EQ(tabelle(), (QStringList{"start(fahrbit,1)", "", "speed(20)", "", "m1: speed(10)", "end"}));
    EXPECT_TRUE(gridZeigtTabelle());

    // Another macro shown: the pending move is dropped.
    werkzeug(3);
    clickGridCell(grid(), 3, 1);
    ASSERT_EQ(win().Zeile_von, 3);
    // Redrawing the grid from the table drops the pending move and clears its text.
    win().write_macro_to_macrotab();
    EXPECT_EQ(win().Zeile_von, 0);
    EXPECT_EQ(win().KomTxt.Text(), "");
}

// Each command tool shows the crosshair. After one placement on row 2 the tool goes back to the
// cursor, the pointer to default and the current cell to column 1, while label m3 stays on the
// row. The jump to label 2 shows picture 29, which is 27 plus its target.
TEST_F(MacroRows, CommandToolsPlaceOnceAndTheCursorComesBack) {
    struct Tool {
        int tool;
        std::function<void(macrotest::Antworten&)> answer;
        int bild;
        QString line;
    };
    const Tool tools[] = {
        {4, [](auto& a) { a.para = kind(1, 0); }, 4, "end(fahrbit,0)"},
        {5, [](auto& a) { a.para = kind(2, 1); }, 5, "skip(eingang1,1)"},
        {7, [](auto& a) { a.marke_nr = 2; }, 29, "jmp(2)"},
        {8, [](auto& a) { a.nr = 7, a.wert = 1; }, 8, "setflag(7,1)"},
        {9, [](auto& a) { a.para = kind(13, 0, 5); }, 9, "wait(time,,5)"},
        {10, [](auto& a) { a.wert = 2; }, 10, "dir(t)"},
        {11, [](auto& a) { a.wert = 7; }, 11, "speed(7)"},
        {12, {}, 12, "stop"},
        {13, [](auto& a) { a.nr = 1, a.zustand = 0; }, 13, "output(1,0)"},
        {14, [](auto& a) { a.nr = 9, a.zustand = 1; }, 14, "function(9,1)"},
        {15, [](auto& a) { a.bits = 7; }, 15, "freeze(1,1,1)"},
        {16, {}, 16, "save_speed"},
        {17, {}, 17, "reload_speed"},
    };
    for (const Tool& t : tools) {
        SCOPED_TRACE(t.tool);
        zeige({start(), labelled(speed(10), 3), ende()});
        a = {};
        if (t.answer) t.answer(a);
        werkzeug(t.tool);
        EXPECT_EQ(grid().MousePointer(), plat::vbCrosshair);
        clickGridCell(grid(), 2, 2);
        EXPECT_EQ(z(2).Befehl, t.tool);
        EXPECT_EQ(z(2).BefehlBild, t.bild);
        EXPECT_EQ(tabelle(), (QStringList{"start(fahrbit,1)", "m3: " + t.line, "end"}));
        EXPECT_EQ(grid().Col(), 1);
        EXPECT_TRUE(gridZeigtTabelle());
        EXPECT_EQ(win().akt_werkzeug, 0);
        EXPECT_EQ(grid().MousePointer(), plat::vbDefault);
        EXPECT_EQ(win().Auswahl.Row(), t.tool) << "the palette keeps its highlighted tool";
        // The next release acts as the cursor: column 1 does nothing.
        a.gefragt.clear();
        clickGridCell(grid(), 2, 1);
        EXPECT_TRUE(a.gefragt.isEmpty());
    }
}

// Each try is on a row the speed tool may not fill, or a press and release reaching one. Each
// hands the tool back and asks nothing, and the table stays as it was.
TEST_F(MacroRows, CommandsAreNotPlacedOnTheStartOrEndRowOrWithoutAnAnswer) {
    zeigeFuenf();
    const QStringList before = tabelle();
    struct Try {
        const char* what;
        int pressRow, releaseRow;
    };
    const Try tries[] = {{"start row", 1, 1}, {"end row", 5, 5}, {"pressed on 2, released on the end row", 2, 5},
                         {"pressed on the start row, released on 2", 1, 2}};
    for (const Try& t : tries) {
        SCOPED_TRACE(t.what);
        werkzeug(11);
        pressGridCell(grid(), t.pressRow, 1);
        releaseGridCell(grid(), t.releaseRow, 1);
        EXPECT_EQ(win().akt_werkzeug, 0);
        EXPECT_TRUE(a.gefragt.isEmpty());
    }
    EXPECT_EQ(tabelle(), before);

    // A question left without an answer (a jump with no target): the row really is unchanged.
    a.marke_nr = 0;
    // The jump question starts from row 3's speed 20, as "marke 20 start" shows. Target 0 leaves
    // row 3 as it was and still hands back the tool.
    werkzeug(7);
    clickGridCell(grid(), 3, 1);
    EXPECT_EQ(a.gefragt, QStringList{"marke 20 start"});
    EXPECT_EQ(z(3), speed(20));
    EXPECT_TRUE(gridZeigtTabelle());
    EXPECT_EQ(win().akt_werkzeug, 0);
}

// The cursor tool is active after zeige, and column 2 reopens the row's own question starting from
// its values (speed 10); the answer 55 replaces it.
TEST_F(MacroRows, TheCursorEditsLabelsAndParametersAgain) {
    zeige({start(), labelled(speed(10), 1), ende()});
    // Column 2: the row's own command again, starting from its values.
    a.wert = 55;
    clickGridCell(grid(), 2, 2);
    EXPECT_EQ(a.gefragt, QStringList{"fahrstufe 10"});
    EXPECT_EQ(tabelle(), (QStringList{"start(fahrbit,1)", "m1: speed(55)", "end"}));
    // Column 0 of a labelled row: the label again.
    a.marke_nr = 3;
    clickGridCell(grid(), 2, 0);
    EXPECT_EQ(a.gefragt.last(), "marke 1 -");
    EXPECT_EQ(z(2).LabelText, "m3:");
    // Column 0 of a row without a label, and column 1: nothing.
    a.gefragt.clear();
    clickGridCell(grid(), 3, 0);
    clickGridCell(grid(), 2, 1);
    EXPECT_TRUE(a.gefragt.isEmpty());
    // The start and end rows' conditions.
    a.para = kind(8, 1, 3);
    // The start row's question starts from its values 1 1 0, and the answer gives
    // start(function,1,3). The end row answered with kind 14 stays a plain end.
    clickGridCell(grid(), 1, 2);
    EXPECT_EQ(a.paraGefragt.Caption, "Ablauf-Start, wenn ..");
    EXPECT_EQ(a.gefragt.last(), "bedingung 1 1 0");
    a.para = kind(14);
    clickGridCell(grid(), 3, 2);
    EXPECT_TRUE(a.paraGefragt.immerWaehlbar);
    EXPECT_FALSE(a.paraGefragt.zeitWaehlbar);
    EXPECT_EQ(a.gefragt.last(), "bedingung 14 0 0");
    EXPECT_EQ(tabelle(), (QStringList{"start(function,1,3)", "m3: speed(55)", "end"}));
    EXPECT_TRUE(gridZeigtTabelle());
    // 152, 3 is start(function,1,3), 231 the label m3, 65, 55 the speed and 255 the end.
    EXPECT_EQ(bytes(), (std::vector<int>{152, 3, 231, 65, 55, 255}));
}

TEST_F(MacroRows, ReleasesBelowTheLastRowOrAfterAHeadPressDoNothing) {
    zeige({start(), speed(10), ende()});
    // The grid is taller than its rows, so a point 20 pixels below row 3 lies in its empty part.
    ASSERT_GT(grid().Height(), grid().RowPos(3) + grid().RowHeight(3) + 300) << "the grid has an empty part";
    auto& g = grid();
    const QPoint below(g.cellRect(3, 1).center().x(), g.cellRect(3, 1).bottom() + 20);
    // For the eraser, insert, speed and label tools, a click there does nothing and, unlike a
    // placed command, leaves the tool selected.
    for (int tool : {1, 2, 11, 6}) {
        SCOPED_TRACE(tool);
        werkzeug(tool);
        testsupport::click(g.clientArea(), below);
        EXPECT_EQ(tabelle(), (QStringList{"start(fahrbit,1)", "speed(10)", "end"}));
        EXPECT_EQ(win().akt_werkzeug, tool) << "the tool was not used";
    }
    EXPECT_TRUE(a.gefragt.isEmpty());
    // A press on the head row leaves no row current for the release.
    werkzeug(1);
    // Row 2 is made current beforehand, yet the drag from the head row to row 2 still deletes
    // nothing.
    g.setRow(2);
    g.setCol(1);
    testsupport::drag(g.clientArea(), testsupport::gridCellPoint(g, 0, 1), testsupport::gridCellPoint(g, 2, 1));
    EXPECT_EQ(tabelle(), (QStringList{"start(fahrbit,1)", "speed(10)", "end"}));
}

// With no macro the grid has only the head and a prompt row, and no tool changes the grid or the
// table.
TEST_F(MacroRows, NoMacroChosenOrATransferRunningTakesNoEdit) {
    q().macro_anzahl = 0;
    win().oeffnen(prg().CVWin());
    win().setFragen(&a);
    ASSERT_EQ(q().akt_macro, 0);
    for (int tool : {1, 2, 3, 11}) {
        werkzeug(tool);
        clickGridCell(grid(), 1, 1);
    }
    EXPECT_EQ(grid().Rows(), 2);
    EXPECT_EQ(grid().TextMatrix(1, 2), Quandrix_Win::kPrompt);
    EXPECT_TRUE(a.gefragt.isEmpty());
    EXPECT_EQ(q().macrotab(0, 1), leer_zeile);

    zeige({start(), speed(10), speed(20), ende()});
    {
        // ASSERT_TRUE(job) requires a valid job. While it exists, until the closing brace, delete
        // and speed clicks change nothing and ask nothing.
        TesterJob job(prg());
        ASSERT_TRUE(job);
        werkzeug(1);
        clickGridCell(grid(), 2, 1);
        werkzeug(11);
        clickGridCell(grid(), 2, 1);
    }
    EXPECT_EQ(tabelle(), (QStringList{"start(fahrbit,1)", "speed(10)", "speed(20)", "end"}));
    EXPECT_TRUE(a.gefragt.isEmpty());
}

// Tools 1 to 3 (eraser, insert, move) use a custom pointer with its own icon, tool 0 uses the
// default pointer, and every other tool uses the crosshair.
TEST_F(MacroRows, ThePointerFollowsTheTool) {
    zeigeFuenf();
    for (int tool = 0; tool < Quandrix_Win::kWerkzeuge; ++tool) {
        SCOPED_TRACE(tool);
        werkzeug(tool);
        if (tool >= 1 && tool <= 3) {
            EXPECT_EQ(grid().MousePointer(), plat::vbCustom);
            EXPECT_FALSE(grid().MouseIcon().isNull());
        } else {
            EXPECT_EQ(grid().MousePointer(), tool == 0 ? plat::vbDefault : plat::vbCrosshair);
        }
    }
}

}  // namespace
