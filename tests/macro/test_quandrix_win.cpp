// The macro editor window: its set-up per opening, the macro chooser and count after opening a file,
// "Neu" and "Löschen", the editor and source files, the close question, help, and the transfer of the
// macro memory to and from the simulated decoder as block 121.
#include "macro/Quandrix_Win.h"
#include "MacroRows.h"

#include "app/MainWin.h"
#include "app/frmHelp.h"
#include "link/BootKom.h"
#include "cveditor/CVWin.h"
#include "cveditor/Formular.h"
#include "macro/MacroDecompiler.h"
#include "macro/MacroFiles.h"
#include "macro/Quandrix_Modul.h"
#include "platform/TextFile.h"
#include "support/IdentifiedDecoder.h"
#include "support/QtPrint.h"
#include "support/Input.h"
#include "update/Decoder.h"
#include "update/WaitWin.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QTableWidget>
#include <gtest/gtest.h>

namespace {

const QString CR(QChar(13));

using macrotest::macroRow;

// The table a decoder memory reads back as (the decompiler's own rows).
MacroTab tableOf(const std::vector<int>& bytes, int* count = nullptr) {
    // The memory is indexed from 1 to 256. Every cell is first set to 255 so that the bytes past
    // the given program read as unused, as they do in a decoder block after a write.
    BlockArray mem{};
    for (int k = 1; k <= 256; ++k) mem[k] = 255;
    // Byte i goes to cell i + 1. For example, {144, 64, 255} fills cells 1 to 3 and gives one
    // macro, and the ten bytes in LoeschenShiftsTheFollowingMacrosDown give three.
    for (size_t i = 0; i < bytes.size(); ++i) mem[i + 1] = bytes[i];
    MacroTab t;
    const macro::RecompileResult r = macro::recompile_memory(mem, t);
    if (count) *count = r.macros;
    return t;
}

// The fixture's helpers are shortcuts into the program under test. Each test opens the window
// itself, except MacroTransfer, whose SetUp opens it.
class MacroEditor : public testsupport::ProgramTest {
protected:
    Quandrix_Win& win() { return prg().Quandrix_Win(); }
    Quandrix_Modul& q() { return prg().Quandrix_Modul(); }
    QStringList prompts() const { return env.boxes->prompts(); }
    QString dir(const QString& name) const { return QDir(env.dir.path()).filePath(name); }
    void open() { win().oeffnen(prg().CVWin()); }
    // Opens the editor as the CV editor does, over the shown CV editor.
    void openOverEditor() {
        // The CV editor counts as having read its decoder, which the close question in
        // ClosingAsksOnlyAfterTheDecoderWasRead depends on.
        prg().Formular().CVWinGeladen = true;  // the CV editor has read its decoder
        prg().CVWin().Show();
        open();
    }
    // Writes the module's table and count directly, bypassing the window. The chooser only lists
    // the macros on the next opening or after a menu action.
    void putMacros(const MacroTab& t, int count) {
        q().macrotab = t;
        q().macro_anzahl = count;
    }
    QStringList comboEntries() {
        QStringList l;
        for (int i = 0; i < win().MacroCombo.ListCount(); ++i) l << win().MacroCombo.List(i);
        return l;
    }
    QStringList gridTexts() {
        QStringList l;
        // Row 0 is the header, so the list starts at row 1. Column 2 holds each row's description
        // text, or the prompt when no macro is chosen.
        for (int r = 1; r < win().Macro.Rows(); ++r) l << win().Macro.TextMatrix(r, 2);
        return l;
    }
    // Identifies the simulated 64 KB decoder, so its bootloader answers block transfers.
    void identify() { ASSERT_TRUE(testsupport::identifyDecoder(env)); }
    // The block is 512 bytes. The macros use only the first 256, and the tests check that the
    // second half is left as the decoder holds it.
    std::vector<uint8_t> block121() const { return env.tester.block(121); }
};

// ---- set-up per opening -------------------------------------------------------------------------------

TEST_F(MacroEditor, OpeningWithoutMacrosShowsThePromptAndThePalette) {
    openOverEditor();
    auto& w = win();
    ASSERT_TRUE(w.isVisible());
    EXPECT_GE(w.width(), 300);
    EXPECT_GE(w.height(), 300);
    EXPECT_EQ(w.Caption(), "Quandrix");
    EXPECT_FALSE(prg().CVWin().Enabled()) << "the CV editor waits while the macro editor is open";

    EXPECT_EQ(w.MacroCombo.ListCount(), 0);
    EXPECT_EQ(w.MacroCombo.ListIndex(), -1);
    EXPECT_EQ(w.MacroAnzLbl.Caption(), "0");
    EXPECT_EQ(w.Macro.Rows(), 2);
    EXPECT_EQ(w.Macro.Cols(), 3);
    const QStringList heads{"Marke:", "Befehl:", "Parameter:"};
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(w.Macro.TextMatrix(0, c), heads[c]);
        EXPECT_TRUE(w.Macro.CellFontBold(0, c));
        EXPECT_EQ(w.Macro.CellAlignment(0, c), plat::flexAlignCenterCenter);
    }
    EXPECT_EQ(w.Macro.TextMatrix(1, 2), "Ablauf bitte auswählen oder neu erstellen!");
    // At 15 twips per pixel, 300 is a 20-pixel header and 600 is a 40-pixel row, which fits the
    // 32-pixel pictures.
    EXPECT_EQ(w.Macro.RowHeight(0), 300);
    EXPECT_EQ(w.Macro.RowHeight(1), 600);
    EXPECT_GE(w.Macro.ColWidth(0), 675);  // 45 pixels, more where the font would cut the head
    EXPECT_EQ(w.Macro.ColWidth(1), w.Macro.ColWidth(0));
    EXPECT_EQ(w.Auswahl.Row(), 0) << "the cursor tool is the current one";
    EXPECT_FALSE(w.Macro.AllowBigSelection());

    // The palette: 18 rows of the project's pictures, row 3 the move tool's.
    ASSERT_EQ(w.Auswahl.Rows(), 18);
    for (int i = 0; i < 18; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(w.Auswahl.CellPicture(i, 0).isNull());
        EXPECT_EQ(w.Auswahl.CellPicture(i, 0).size(), QSize(32, 32));
        EXPECT_EQ(w.Auswahl.RowHeight(i), 600);
    }
    // Row 3 must show copy32.jpg, so the palette's order is fixed. A moved picture would give
    // another tool's row the wrong icon.
    EXPECT_EQ(w.Auswahl.CellPicture(3, 0).toImage(), plat::LoadPicture(env.file("Conf/copy32.jpg")).toImage());
    EXPECT_EQ(w.akt_werkzeug, 0);
    EXPECT_EQ(w.Auswahl_Text[15], "Fahrstufe, Fahrtrichtung und Funktionen einfrieren");

    // The pointer moving over the palette names the tool under it.
    testsupport::moveOverGridCell(w.Auswahl, 9, 0);
    EXPECT_EQ(w.Auswahl.ToolTipText(), "Warte");
    // Clicking row 1 makes it the current tool. The macro grid then takes that tool's icon as a
    // custom mouse pointer.
    testsupport::clickGridCell(w.Auswahl, 1, 0);
    EXPECT_EQ(w.akt_werkzeug, 1);
    EXPECT_EQ(w.Macro.MousePointer(), plat::vbCustom);
    EXPECT_FALSE(w.Macro.MouseIcon().isNull()) << "eraser32.ico";
}

TEST_F(MacroEditor, ReactivatingKeepsTheStateAndTheNextOpeningSetsUpAgain) {
    int n = 0;
    const MacroTab made = tableOf({144, 65, 100, 255, 144, 64, 255}, &n);
    putMacros(made, n);
    open();
    win().MacroCombo.setListIndex(1);
    win().KomTxt.setText("Zeile 3 verschieben");
    win().akt_werkzeug = 5;
    // A dialog closing activates the editor again: nothing is reset.
    prg().frmHelp().Show();
    win().activate();
    EXPECT_EQ(win().akt_werkzeug, 5);
    EXPECT_EQ(win().MacroCombo.ListIndex(), 1);
    EXPECT_EQ(gridTexts(), (QStringList{"wenn Lok fährt", "Nothalt", "Ablauf Ende!"}));
    EXPECT_EQ(win().KomTxt.Text(), "Zeile 3 verschieben");

    // Closing hides the window but leaves the module's table and count in place. The next open()
    // lists both macros again and resets only the window's own state.
    win().BeendenMenu->trigger();
    EXPECT_FALSE(win().isVisible());
    EXPECT_EQ(q().macro_anzahl, 2) << "the macros stay";
    open();
    EXPECT_EQ(win().akt_werkzeug, 0);
    EXPECT_EQ(win().KomTxt.Text(), "");
    EXPECT_EQ(comboEntries(), (QStringList{"Ablauf 1", "Ablauf 2"}));
    EXPECT_EQ(win().MacroCombo.ListIndex(), -1);
    EXPECT_EQ(gridTexts(), QStringList{Quandrix_Win::kPrompt});

    // The prompt is read whole: broken into lines, it fits its cell.
    QTableWidget& t = *win().Macro.table();
    // The cell's width minus 6 pixels is used as room for the cell's inner margin. The
    // word-wrapped prompt must fit both that width and the 600-twip row height.
    const QRect cell = t.visualRect(t.model()->index(1, 2));
    const QRect text = QFontMetrics(t.font()).boundingRect(QRect(0, 0, cell.width() - 6, 10000),
                                                           Qt::TextWordWrap, Quandrix_Win::kPrompt);
    EXPECT_TRUE(t.wordWrap());
    EXPECT_LE(text.width(), cell.width() - 6);
    EXPECT_LE(text.height(), cell.height());
}

// A reopened editor shows the prompt while the module still names the macro of the last opening: the tools
// and "Löschen" must leave that hidden macro alone until a macro is chosen again.
TEST_F(MacroEditor, AfterReopeningTheHiddenMacroTakesNoEditUntilOneIsChosen) {
    int n = 0;
    MacroTab made = tableOf({144, 65, 100, 255, 144, 64, 255}, &n);
    // With a label on row 1, an eraser click in column 0 would have something to remove, so an
    // unchanged table proves that the hidden macro was left alone.
    made(1, 1).LabelBild = 25;  // a label the eraser could take
    made(1, 1).LabelText = "m1:";
    made(1, 1).LabelNr = 1;
    putMacros(made, n);
    open();
    win().MacroCombo.setListIndex(0);
    win().BeendenMenu->trigger();
    open();
    ASSERT_EQ(gridTexts(), QStringList{Quandrix_Win::kPrompt});

    const struct {
        int tool, col;
    } clicks[] = {{2, 2}, {1, 0}, {2, 1}, {1, 1}, {3, 1}};
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.tool);
        testsupport::clickGridCell(win().Auswahl, c.tool, 0);
        testsupport::clickGridCell(win().Macro, 1, c.col);
        EXPECT_EQ(q().macrotab, made);
        EXPECT_EQ(gridTexts(), QStringList{Quandrix_Win::kPrompt});
        EXPECT_EQ(win().Macro.CellPicture(1, 0).isNull(), true);
    }
    // No macro is chosen after reopening, so Löschen must leave both macros and the chooser's
    // entries as they are.
    win().ClearMenu->trigger();
    EXPECT_EQ(q().macro_anzahl, 2) << "no macro chosen: none deleted";
    EXPECT_EQ(q().macrotab, made);
    EXPECT_EQ(comboEntries(), (QStringList{"Ablauf 1", "Ablauf 2"}));

    win().MacroCombo.setListIndex(0);  // chosen again: the tools work on it
    EXPECT_EQ(gridTexts(), (QStringList{"wenn Lok fährt", "Fahrstufe = 100", "Ablauf Ende!"}));
    // Once a macro is chosen, the same insert click on row 1 adds a blank row right after it and
    // shifts the rest down by one.
    testsupport::clickGridCell(win().Auswahl, 2, 0);
    testsupport::clickGridCell(win().Macro, 1, 2);
    EXPECT_EQ(gridTexts(), (QStringList{"wenn Lok fährt", "", "Fahrstufe = 100", "Ablauf Ende!"}));
}

TEST_F(MacroEditor, ChoosingAMacroShowsItsRowsWithGapsAndRowsPastAHundred) {
    // Macro 1 has gaps at rows 3 to 5, and macro 2's only rows are 1 and 180. Macro 3 has a label
    // picture index of 99, which is outside the picture table, and a jump whose picture is
    // BefehlBild 29.
    MacroTab t;
    t(1, 1) = macroRow(3, "start", "", "Start");
    t(1, 2) = macroRow(12, "stop", "", "Nothalt");
    t(1, 6) = macroRow(4, "end", "", "Ablauf Ende!", 14);
    t(2, 1) = macroRow(3, "start", "", "Start");
    t(2, 180) = macroRow(4, "end", "", "Ablauf Ende!", 14);
    t(3, 1) = macroRow(3, "start", "", "Start");
    t(3, 1).LabelBild = 99;  // from a file: no such picture
    t(3, 2) = macroRow(7, "jmp", "(2)", "springe nach Marke2", 0, 0, 2);
    t(3, 2).BefehlBild = 29;
    t(3, 2).LabelBild = 26;
    t(3, 3) = macroRow(4, "end", "", "Ablauf Ende!", 14);
    putMacros(t, 3);
    open();
    auto& g = win().Macro;

    win().MacroCombo.setListIndex(0);
    EXPECT_EQ(q().akt_macro, 1);
    // The grid runs to the last filled row, which is 6, and shows each gap as an empty row with no
    // picture.
    EXPECT_EQ(gridTexts(), (QStringList{"Start", "Nothalt", "", "", "", "Ablauf Ende!"}));
    EXPECT_TRUE(g.CellPicture(3, 1).isNull());
    for (int r = 1; r < g.Rows(); ++r) EXPECT_EQ(g.RowHeight(r), 600);

    win().MacroCombo.setListIndex(1);
    // The grid has 181 rows: the header plus all 180 rows of macro 2, so no limit of a hundred
    // rows applies.
    EXPECT_EQ(g.Rows(), 181) << "one row limit: the table's";
    EXPECT_EQ(g.TextMatrix(180, 2), "Ablauf Ende!");

    win().MacroCombo.setListIndex(2);
    EXPECT_EQ(g.Rows(), 4);
    EXPECT_TRUE(g.CellPicture(1, 0).isNull()) << "an index outside the table shows nothing";
    EXPECT_EQ(g.CellPicture(2, 0).toImage(), win().bild(26).toImage());
    EXPECT_EQ(g.CellPicture(2, 1).toImage(), plat::LoadPicture(env.file("Conf/jmp2_32.jpg")).toImage());
    EXPECT_EQ(g.CellPictureAlignment(2, 1), plat::flexPicAlignCenterCenter);

    // Typing into the chooser leaves it with a selection.
    win().MacroCombo.setListIndex(-1);
    win().MacroCombo.setText("Abl");
    EXPECT_EQ(win().MacroCombo.ListIndex(), 0);
    EXPECT_EQ(q().akt_macro, 1);
}

TEST_F(MacroEditor, AMissingPictureShowsNothingAndTheEditorWorks) {
    // Both picture files are removed before opening. The cursor tool's palette row and the start
    // row of a new macro must show nothing, and the program must not end.
    QFile::remove(env.file("Conf/start32.jpg"));
    QFile::remove(env.file("Conf/cursor32.jpg"));
    open();
    EXPECT_TRUE(win().Auswahl.CellPicture(0, 0).isNull());
    win().NeuMenu->trigger();
    EXPECT_TRUE(win().Macro.CellPicture(1, 1).isNull());
    // The end row's picture comes from a file that is still present, so it loads as usual.
    EXPECT_FALSE(win().Macro.CellPicture(2, 1).isNull());
    EXPECT_EQ(env.exit->ends, 0);
}

TEST_F(MacroEditor, ResizingFollowsTheHeightAboveItsLimit) {
    open();
    win().resize(win().width(), 600);
    // The grids follow the window's height minus 1800 twips. At 150 pixels, which is 2250 twips,
    // the window is below the limit, so they keep the height they had at 600 pixels.
    const int h = win().Height() - 1800;
    EXPECT_EQ(win().Macro.Height(), h);
    EXPECT_EQ(win().Auswahl.Height(), h);
    win().resize(win().width(), 150);  // 2250 twips: too low, the grids stay
    EXPECT_EQ(win().Macro.Height(), h);
}

// ---- new and delete ------------------------------------------------------------------------------------

TEST_F(MacroEditor, NeuAddsAMacroWithStartAndEndRows) {
    open();
    win().NeuMenu->trigger();
    EXPECT_EQ(q().macro_anzahl, 1);
    EXPECT_EQ(q().akt_macro, 1);
    EXPECT_EQ(win().MacroAnzLbl.Caption(), "1");
    EXPECT_EQ(comboEntries(), QStringList{"Ablauf 1"});
    EXPECT_EQ(win().MacroCombo.ListIndex(), 0);
    EXPECT_EQ(win().Macro.Rows(), 3);
    // The start row's description begins with a blank. The end row's condition is 14 and its
    // picture is endflag32.jpg.
    EXPECT_EQ(gridTexts(), (QStringList{" bitte noch einfügen!", "Ablauf Ende!"}));
    const MacroZeile& s = q().macrotab(1, 1);
    EXPECT_EQ(s.Kommando, "start");
    EXPECT_EQ(s.Befehl, 3);
    EXPECT_EQ(s.BefehlBild, 3);
    const MacroZeile& e = q().macrotab(1, 2);
    EXPECT_EQ(e.Kommando, "end");
    EXPECT_EQ(e.Bedingung, 14);
    EXPECT_EQ(e.BefehlBild, 4);
    EXPECT_EQ(win().Macro.CellPicture(1, 1).toImage(), plat::LoadPicture(env.file("Conf/start32.jpg")).toImage());
    EXPECT_EQ(win().Macro.CellPicture(2, 1).toImage(), plat::LoadPicture(env.file("Conf/endflag32.jpg")).toImage());
}

TEST_F(MacroEditor, NeuClearsTheWholeSlotAndStopsAtFifty) {
    MacroTab t;
    // This row is left over in slot 2, where the next Neu puts its macro. Neu must clear the whole
    // slot, so the grid shows only its own two rows.
    t(2, 7) = macroRow(12, "stop", "", "Nothalt");  // left over in the slot the new macro takes
    t(2, 7).LabelNr = 2;
    putMacros(t, 1);
    open();
    win().NeuMenu->trigger();
    EXPECT_EQ(q().macrotab(2, 7), leer_zeile);
    EXPECT_EQ(win().Macro.Rows(), 3);

    // With the count set to 50, a 51st macro is refused. An error box appears and the count stays
    // 50.
    q().macro_anzahl = 50;
    q().macrotab(50, 1) = macroRow(3, "start", "", "x");
    win().NeuMenu->trigger();
    EXPECT_EQ(prompts(), QStringList{"Es sind bereits 50 Abläufe vorhanden!"});
    EXPECT_EQ(env.boxes->boxes.back().title, "Fehler");
    EXPECT_EQ(q().macro_anzahl, 50);
}

TEST_F(MacroEditor, LoeschenShiftsTheFollowingMacrosDown) {
    int n = 0;
    // The ten bytes give three macros. The second one is deleted, so the third has to move into
    // its slot.
    const MacroTab made = tableOf({144, 64, 255, 144, 65, 7, 255, 144, 67, 255}, &n);
    putMacros(made, n);
    ASSERT_EQ(n, 3);
    const MacroTab before = q().macrotab;
    open();
    win().MacroCombo.setListIndex(1);
    win().ClearMenu->trigger();
    EXPECT_EQ(q().macro_anzahl, 2);
    EXPECT_EQ(win().MacroAnzLbl.Caption(), "2");
    EXPECT_EQ(comboEntries(), (QStringList{"Ablauf 1", "Ablauf 2"}));
    EXPECT_EQ(q().akt_macro, 1);
    EXPECT_EQ(win().MacroCombo.ListIndex(), 0);
    EXPECT_EQ(gridTexts(), (QStringList{"wenn Lok fährt", "Nothalt", "Ablauf Ende!"}));
    // Each row from 0 to MaxRow is compared. Slot 2 must now hold the former slot 3 exactly, and
    // slot 3 must be empty.
    for (int r = 0; r <= MacroTab::MaxRow; ++r) {
        ASSERT_EQ(q().macrotab(2, r), before(3, r)) << r;
        ASSERT_EQ(q().macrotab(3, r), leer_zeile) << r;
    }
    // A new macro lands in the freed slot 3 and shows only its start and end rows, which proves
    // the shift left no trace behind.
    win().NeuMenu->trigger();
    EXPECT_EQ(gridTexts(), (QStringList{" bitte noch einfügen!", "Ablauf Ende!"}));
}

TEST_F(MacroEditor, LoeschenOfTheOnlyMacroAndWithoutAnyLeavesThePrompt) {
    open();
    // With no macros at all, Löschen is a no-op and the prompt stays.
    win().ClearMenu->trigger();  // nothing to delete
    EXPECT_EQ(q().macro_anzahl, 0);
    EXPECT_EQ(gridTexts(), QStringList{Quandrix_Win::kPrompt});

    win().NeuMenu->trigger();
    win().ClearMenu->trigger();
    EXPECT_EQ(q().macro_anzahl, 0);
    EXPECT_EQ(q().akt_macro, 0);
    EXPECT_EQ(win().MacroAnzLbl.Caption(), "0");
    EXPECT_EQ(win().MacroCombo.ListCount(), 0);
    EXPECT_EQ(gridTexts(), QStringList{Quandrix_Win::kPrompt});
    EXPECT_EQ(q().macrotab(1, 1), leer_zeile);
    // A second Löschen with nothing left must not push the count below zero.
    win().ClearMenu->trigger();
    EXPECT_EQ(q().macro_anzahl, 0) << "never below 0";
}

// ---- files -------------------------------------------------------------------------------------------

TEST(MacroFileFormat, TheEditorFileAsWritten) {
    MacroTab t;
    t(2, 5) = macroRow(13, "output", "(3,1)", "Ausgang 3 = ein", 0, 1, 3);
    t(2, 5).LabelBild = 25;
    t(2, 5).LabelText = "m1:";
    t(2, 5).LabelNr = 1;
    t(1, 1) = macroRow(3, "start", "(function,1,5)", "wenn F5 ein", 8, 1, 5);
    t(4, 1) = macroRow(3, "start", "", "not written: macro 4 is past the count");
    // The file starts with the count between blanks. Each filled row then gets a "row,macro" line,
    // so t(2,5) becomes "5,2", followed by eleven fields. Rows are written in slot order, whatever
    // order they were set in. Empty macro 3 adds no lines, and macro 4 is skipped because it lies
    // past the count of 3.
    EXPECT_EQ(plat::JoinLinesCrLf(macro::imd_lines(t, 3)),
              QByteArray(" 3 \r\n"
                         "1,1\r\n"
                         "3,3,\"start\",\"(function,1,5)\",8,1,5,\"wenn F5 ein\",0,\"\",0\r\n"
                         "5,2\r\n"
                         "13,13,\"output\",\"(3,1)\",0,1,3,\"Ausgang 3 = ein\",25,\"m1:\",1\r\n"));
    // The source lists each row's command followed by its parameter text. A row's label text comes
    // on its own line just before that row.
    EXPECT_EQ(macro::source_lines(t, 3), (QStringList{"start(function,1,5)", "m1:", "output(3,1)"}));

    // Read exactly: blanks around numbers, record order free, the slot each record names.
    MacroTab back;
    int count = -1;
    // The records come in reverse order, with blanks around the numbers and a trailing empty line.
    // Each record still lands in the slot its "row,macro" line names.
    ASSERT_TRUE(macro::read_imd(plat::SplitLines(" 3 \r\n5 , 2\r\n13, 13 ,\"output\",\"(3,1)\",0,1,3,\"Ausgang 3 = ein\",25,\"m1:\",1\r\n"
                                                 "1,1\r\n3,3,\"start\",\"(function,1,5)\",8,1,5,\"wenn F5 ein\",0,\"\",0\r\n\r\n"),
                                back, count));
    EXPECT_EQ(count, 3);
    // Macro 4 was never written, so the read-back table must match t with that row empty.
    MacroTab expect = t;
    expect(4, 1) = leer_zeile;
    EXPECT_TRUE(back == expect);
}

TEST(MacroFileFormat, RoundTripKeepsGapsUmlautsCommasAndEveryRow) {
    MacroTab t;
    // The en dash and the umlaut must survive the Windows-1252 decode, and the comma inside the
    // quoted parameter must not split a field.
    t(1, 1) = macroRow(3, "start", "(flag,1,7)", "wenn Variable 7 = 1 – Größe", 12, 1, 7);
    t(1, 2) = macroRow(10, "dir", "(t)", "Fahrtrichtung umkehren", 0, 2);
    t(1, 4) = macroRow(4, "end", "", "Ablauf Ende!", 14);
    t(1, 4).Wert = -5;
    t(50, 1) = macroRow(3, "start", "", "Start");
    // Row 500 of macro 50 is the far corner of the table and must round-trip like any other row,
    // as must the negative Wert of -5.
    t(50, 500) = macroRow(4, "end", "", "Ablauf Ende!", 14);
    QByteArray bytes = plat::JoinLinesCrLf(macro::imd_lines(t, 50));
    MacroTab back;
    int count = 0;
    ASSERT_TRUE(macro::read_imd(plat::SplitLines(plat::DecodeCp1252(bytes)), back, count));
    EXPECT_EQ(count, 50);
    EXPECT_TRUE(back == t);
}

// Each broken file is refused with the format box and leaves table, counters and file name as they were.
TEST_F(MacroEditor, BrokenEditorFilesChangeNothing) {
    // The good file holds one record. The "record cut short" case drops its last 12 bytes, which
    // ends the line inside its fields.
    const QByteArray good = " 1 \r\n1,1\r\n3,3,\"start\",\"\",0,0,0,\"Start\",0,\"\",0\r\n";
    struct Case {
        const char* what;
        QByteArray bytes;  // empty: no file at all
    } cases[] = {
        {"missing file", QByteArray()},
        {"empty file", QByteArray("\r\n")},
        {"count not a number", QByteArray("zwei\r\n")},
        {"record cut short", good.left(good.size() - 12)},
        {"record without fields", QByteArray(" 1 \r\n1,1\r\n")},
        {"number field holds text", QByteArray(" 1 \r\n1,1\r\n\"x\",3,\"start\",\"\",0,0,0,\"Start\",0,\"\",0\r\n")},
        {"number past 16 bits", QByteArray(" 1 \r\n1,1\r\n3,3,\"start\",\"\",0,0,99999,\"Start\",0,\"\",0\r\n")},
        {"count past 16 bits", QByteArray(" 70000 \r\n")},
        // No text of the editor holds one, and a save could not write it back.
        {"text holding a double quote", QByteArray(" 1 \r\n1,1\r\n3,3,\"start\",\"\",0,0,0,Sta\"rt,0,\"\",0\r\n")},
    };
    int n = 0;
    const MacroTab made = tableOf({144, 65, 100, 255}, &n);
    putMacros(made, n);
    const MacroTab before = q().macrotab;
    q().imd_datei = dir("Alt.imd");
    open();
    win().MacroCombo.setListIndex(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        env.boxes->boxes.clear();
        const QString path = dir("Kaputt.imd");
        QFile::remove(path);
        // Only the "missing file" case skips creating the file. Every other case writes its bytes,
        // even a file that holds only an empty line.
        if (!c.bytes.isEmpty() || std::string(c.what) != "missing file") {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        env.dialogs->names.push_back(path);
        win().OpenMenu->trigger();
        // The format box names the path with native separators. The table, counters, file name and
        // grid must all be as before the open, and the window must be enabled again.
        EXPECT_EQ(prompts(), QStringList{"Falsches Dateiformat!\r" + QDir::toNativeSeparators(path)});
        EXPECT_EQ(env.boxes->boxes.at(0).title, "Dateifehler");
        EXPECT_TRUE(q().macrotab == before);
        EXPECT_EQ(q().macro_anzahl, 1);
        EXPECT_EQ(q().akt_macro, 1);
        EXPECT_EQ(q().imd_datei, dir("Alt.imd"));
        EXPECT_EQ(gridTexts(), (QStringList{"wenn Lok fährt", "Fahrstufe = 100", "Ablauf Ende!"}));
        EXPECT_TRUE(win().Enabled());
    }
}

TEST_F(MacroEditor, OpeningSkipsRecordsOutsideTheTableAndClampsTheCount) {
    const QString path = dir("Weit.imd");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The count of 99 is clamped to 50. The records for macro 51, row 501 and row -1 fall outside
    // the table and are skipped without a box, so only "1,1" and "2,1" fill macro 1.
    f.write(" 99 \r\n"
            "1,1\r\n3,3,\"start\",\"\",0,0,0,\"Start\",0,\"\",0\r\n"
            "1,51\r\n3,3,\"start\",\"\",0,0,0,\"weg\",0,\"\",0\r\n"
            "501,1\r\n4,4,\"end\",\"\",14,0,0,\"weg\",0,\"\",0\r\n"
            "-1,1\r\n4,4,\"end\",\"\",14,0,0,\"weg\",0,\"\",0\r\n"
            "2,1\r\n4,4,\"end\",\"\",14,0,0,\"Ablauf Ende!\",0,\"\",0\r\n");
    f.close();
    open();
    env.dialogs->names.push_back(path);
    win().OpenMenu->trigger();
    EXPECT_TRUE(prompts().isEmpty());
    EXPECT_EQ(q().macro_anzahl, 50);
    EXPECT_EQ(win().MacroCombo.ListCount(), 50);
    EXPECT_EQ(q().akt_macro, 1);
    EXPECT_EQ(win().MacroCombo.ListIndex(), 0);
    EXPECT_EQ(gridTexts(), (QStringList{"Start", "Ablauf Ende!"}));
    EXPECT_EQ(q().imd_datei, path);
}

TEST_F(MacroEditor, SpeichernWritesEditorSourceListingAndCvFilesAndOpenReadsThemBack) {
    open();
    win().NeuMenu->trigger();
    win().NeuMenu->trigger();
    q().macrotab(2, 1).ParamText = "(function,1,5)";
    q().macrotab(2, 1).Beschreibung = "wenn F5 ein";
    win().daten_ungesichert = true;
    // The name is typed without a suffix, so ".imd" is appended. The source, listing and CV files
    // take the same base name, with .im, .lst and _CV.CV.
    env.dialogs->names.push_back(dir("Lok"));  // typed without the suffix
    win().SpeichernMenu->trigger();
    EXPECT_TRUE(prompts().isEmpty()) << prompts().join("|").toStdString();
    EXPECT_EQ(q().imd_datei, dir("Lok.imd"));
    EXPECT_FALSE(win().daten_ungesichert);
    // The source holds one line per row, macro after macro: start and end for macro 1, then the
    // edited start and end for macro 2.
    EXPECT_EQ(env.readFile("Lok.im"), "start\r\nend\r\nstart(function,1,5)\r\nend\r\n");
    EXPECT_TRUE(QFile::exists(dir("Lok.lst")));
    EXPECT_TRUE(QFile::exists(dir("Lok_CV.CV")));
    EXPECT_TRUE(env.readFile("Lok.lst").contains("START(FUNCTION,1,5)"));
    const MacroTab saved = q().macrotab;

    // The table is changed on purpose. Opening Lok.imd must restore exactly the saved table, with
    // the count and chooser to match.
    win().NeuMenu->trigger();
    q().macrotab(1, 1).Beschreibung = "geändert";
    env.dialogs->names.push_back(dir("Lok.imd"));
    win().OpenMenu->trigger();
    EXPECT_TRUE(q().macrotab == saved);
    EXPECT_EQ(q().macro_anzahl, 2);
    EXPECT_EQ(comboEntries(), (QStringList{"Ablauf 1", "Ablauf 2"}));

    // Another case of the suffix, and a name without it.
    env.dialogs->names.push_back(dir("Gross.IMD"));
    win().SpeichernMenu->trigger();
    EXPECT_TRUE(QFile::exists(dir("Gross.im")));
    EXPECT_TRUE(QFile::exists(dir("Gross.lst")));
    env.dialogs->names.push_back(dir("Anders.txt"));
    win().SpeichernMenu->trigger();
    EXPECT_TRUE(QFile::exists(dir("Anders.txt.im")));
    EXPECT_TRUE(QFile::exists(dir("Anders.txt.lst")));
}

TEST_F(MacroEditor, SpeichernThatCannotWriteSaysSoAndCompilesNothing) {
    open();
    win().NeuMenu->trigger();
    win().daten_ungesichert = true;
    const BlockArray cv = q().QuandrixCV;
    // The folder "fehlt" does not exist, so the write fails. The box shows the path as given,
    // after CR, and the unsaved flag and QuandrixCV stay as they were, so nothing was compiled.
    const QString path = dir("fehlt/Lok.imd");
    env.dialogs->names.push_back(path);
    win().SpeichernMenu->trigger();
    EXPECT_EQ(prompts(), QStringList{"Datei konnte nicht geschrieben werden:" + CR + path});
    EXPECT_EQ(env.boxes->boxes.at(0).title, "Dateifehler");
    EXPECT_TRUE(win().daten_ungesichert);
    EXPECT_EQ(q().QuandrixCV, cv);
    EXPECT_TRUE(win().Enabled());
}

TEST_F(MacroEditor, ACancelledDialogChangesNothing) {
    open();
    win().NeuMenu->trigger();
    // A queued std::nullopt makes the fake dialog act as cancelled. Both cancels must leave the
    // count, the boxes and the window's enabled state unchanged.
    env.dialogs->names.push_back(std::nullopt);
    win().OpenMenu->trigger();
    EXPECT_EQ(q().macro_anzahl, 1);
    EXPECT_TRUE(win().Enabled());
    env.dialogs->names.push_back(std::nullopt);
    win().SpeichernMenu->trigger();
    EXPECT_TRUE(win().Enabled());
    EXPECT_TRUE(prompts().isEmpty());
    EXPECT_EQ(env.dialogs->titles.size(), 2) << "both dialogs were asked and cancelled";
    EXPECT_TRUE(env.dialogs->names.empty());
}

// A real cancel once a file is current: the dialog's preset is that file, and a cancel must neither read
// it back over unsaved macros nor write over it.
TEST_F(MacroEditor, CancellingTheDialogsAfterASaveKeepsTheMacrosAndTheFile) {
    open();
    win().NeuMenu->trigger();
    const QString path = dir("Lok.imd");
    env.dialogs->names.push_back(path);
    win().SpeichernMenu->trigger();
    ASSERT_EQ(q().imd_datei, path);
    const QByteArray imd = env.readFile("Lok.imd");
    const QByteArray im = env.readFile("Lok.im");
    const QByteArray lst = env.readFile("Lok.lst");

    win().NeuMenu->trigger();
    const MacroTab zwei = q().macrotab;
    env.dialogs->names.push_back(std::nullopt);
    win().OpenMenu->trigger();
    // The open dialog is preset to the current file, so a cancel must not be taken as a choice of
    // that file.
    EXPECT_EQ(env.dialogs->presets.last(), path) << "the dialog opens on the current file";
    EXPECT_EQ(q().macro_anzahl, 2);
    EXPECT_TRUE(q().macrotab == zwei);
    EXPECT_EQ(comboEntries(), (QStringList{"Ablauf 1", "Ablauf 2"}));
    EXPECT_EQ(q().imd_datei, path);
    EXPECT_TRUE(win().Enabled());

    // One more Neu makes the table differ from Lok.imd. A write on cancel would therefore change
    // all three files, which are compared byte for byte.
    win().NeuMenu->trigger();  // the table differs from the file, whatever the open did
    win().daten_ungesichert = true;
    env.dialogs->names.push_back(std::nullopt);
    win().SpeichernMenu->trigger();
    EXPECT_EQ(env.readFile("Lok.imd"), imd);
    EXPECT_EQ(env.readFile("Lok.im"), im);
    EXPECT_EQ(env.readFile("Lok.lst"), lst);
    EXPECT_EQ(q().imd_datei, path);
    EXPECT_TRUE(win().daten_ungesichert);
    EXPECT_TRUE(win().Enabled());
    EXPECT_TRUE(prompts().isEmpty()) << prompts().join("|").toStdString();
}

// ---- closing and help ------------------------------------------------------------------------------------

TEST_F(MacroEditor, ClosingAsksOnlyAfterTheDecoderWasRead) {
    openOverEditor();
    // Not read: no question, the CV editor has the focus again.
    EXPECT_TRUE(win().closeRequest());
    EXPECT_TRUE(prompts().isEmpty());
    EXPECT_TRUE(prg().CVWin().Enabled());
    EXPECT_EQ(plat::Form::activeForm(), &prg().CVWin());
    EXPECT_FALSE(q().Quandrix_offen);

    open();
    win().daten_ungesichert = true;
    // Two No answers are queued: one for closeRequest and one for the Beenden menu. Both must keep
    // the window open and the CV editor disabled.
    env.boxes->answers = {plat::vbNo, plat::vbNo};
    EXPECT_FALSE(win().closeRequest());
    win().BeendenMenu->trigger();
    EXPECT_EQ(prompts(), (QStringList{"Haben Sie die Daten gesichert?", "Haben Sie die Daten gesichert?"}));
    EXPECT_EQ(env.boxes->boxes.at(0).title, "Achtung");
    // The low three bits of the style hold the button set, which must be Yes and No.
    EXPECT_EQ(env.boxes->boxes.at(0).style & 7, plat::vbYesNo);
    EXPECT_TRUE(win().isVisible());
    EXPECT_FALSE(prg().CVWin().Enabled());

    env.boxes->answers = {plat::vbYes};
    win().BeendenMenu->trigger();
    EXPECT_FALSE(win().isVisible());
    EXPECT_TRUE(prg().CVWin().Enabled());
}

TEST_F(MacroEditor, HelpMenuAndF1OpenTheirPages) {
    open();
    win().Help->trigger();
    EXPECT_EQ(prg().MainWin().HelpAnker, "#main_scripting");
    EXPECT_TRUE(prg().frmHelp().isVisible());
    win().activate();
    win().KomTxt.SetFocus();
    // F1 in the command text field opens the overview page, not the page that the Help menu opens.
    testsupport::key(win().KomTxt.innerWidget(), Qt::Key_F1);
    EXPECT_EQ(prg().MainWin().HelpAnker, "#main_scripting_overview");
}

// ---- the decoder ------------------------------------------------------------------------------------------

class MacroTransfer : public MacroEditor {
protected:
    void SetUp() override {
        identify();
        // The decoder's block 121: something in the macro half and in the half the macros never use.
        std::vector<uint8_t> b(512);
        // The pattern fills the block with varied bytes, starting 7, 20, 33. Any change to the
        // second half therefore shows up in a comparison.
        for (int i = 0; i < 512; ++i) b[i] = static_cast<uint8_t>((i * 13 + 7) & 0xFF);
        ASSERT_TRUE(env.tester.setBlock(121, b));
        open();
    }
};

TEST_F(MacroTransfer, WrittenMacrosReadBackAsTheSameRows) {
    int n = 0;
    // start(fahrbit,1) speed(100) m1: output(3,t) wait(time,,10) jmp(1) end | start(function,1,5) freeze(1,0,1) end
    const MacroTab original = tableOf({144, 65, 100, 229, 19, 232, 10, 225, 255, 152, 5, 93, 255}, &n);
    ASSERT_EQ(n, 2);
    putMacros(original, n);
    const auto before = block121();

    win().ZumDecMenu->trigger();
    EXPECT_EQ(prompts(), QStringList{"Ablauf im Decoder gespeichert!"});
    EXPECT_EQ(env.boxes->boxes.at(0).title, "Quandrix");
    const QString temp = dir("QuandrixTempFile.im");
    EXPECT_EQ(q().im_datei, temp);
    EXPECT_TRUE(QFile::exists(dir("QuandrixTempFile.lst")));
    auto after = block121();
    // The first 13 bytes must be the program. The remaining 243 bytes of the first half must be
    // 255, and bytes 256 to 511 must still be the decoder's.
    const std::vector<uint8_t> bytes{144, 65, 100, 229, 19, 232, 10, 225, 255, 152, 5, 93, 255};
    for (size_t i = 0; i < bytes.size(); ++i) EXPECT_EQ(after[i], bytes[i]) << i;
    for (size_t i = bytes.size(); i < 256; ++i) ASSERT_EQ(after[i], 255) << i;
    for (size_t i = 256; i < 512; ++i) ASSERT_EQ(after[i], before[i]) << "the second half is the decoder's: " << i;

    // The table and chooser are cleared before the read, so everything checked afterwards comes
    // from the decoder's block.
    q().erase_macrotab();
    win().MacroCombo.Clear();
    env.boxes->boxes.clear();
    win().AusDecMenu->trigger();
    EXPECT_TRUE(prompts().isEmpty()) << prompts().join("|").toStdString();
    EXPECT_TRUE(q().macrotab == original);
    EXPECT_EQ(q().macro_anzahl, 2);
    EXPECT_EQ(comboEntries(), (QStringList{"Ablauf 1", "Ablauf 2"}));
    EXPECT_EQ(win().MacroAnzLbl.Caption(), "2");
    EXPECT_EQ(q().akt_macro, 1);
    EXPECT_EQ(gridTexts(), (QStringList{"wenn Lok fährt", "Fahrstufe = 100", "Ausgang 3 = umkehren", "warte 2 Sek.",
                                        "springe nach Marke1", "Ablauf Ende!"}));
    EXPECT_TRUE(win().daten_ungesichert);
    EXPECT_EQ(env.readFile("QuandrixTempFile.im"),
              "start(fahrbit,1)\r\nspeed(100)\r\nm1:\r\noutput(3,t)\r\nwait(time,,10)\r\njmp(1)\r\nend\r\n"
              "start(function,1,5)\r\nfreeze(1,0,1)\r\nend\r\n");
    EXPECT_FALSE(prg().WaitWin().isVisible());

    // Written again, the block is the same: the second half came from the read.
    win().ZumDecMenu->trigger();
    EXPECT_EQ(block121(), after);
    EXPECT_FALSE(win().daten_ungesichert);
}

TEST_F(MacroTransfer, ARunWithoutAReadReadsTheBlockBeforeWritingAndAFailedReadWritesNothing) {
    open();
    win().NeuMenu->trigger();
    q().macrotab(1, 1).ParamText = "(fahrbit,1)";
    // No block was read in this run, so the write has to read block 121 first. With the decoder
    // unreachable that read fails, and no write of the block follows.
    env.tester.setNeverReachable(true);  // a decoder left in its application enters its bootloader again
    win().ZumDecMenu->trigger();
    ASSERT_FALSE(prompts().isEmpty());
    EXPECT_EQ(prompts().last(), "Fehler beim Laden der Daten aus dem Decoder!");
    EXPECT_EQ(env.tester.blockWriteCount(121), 0);
    EXPECT_FALSE(q().QuandrixCVGeladen);
}

// The decoder on the tester may change while the editor is closed (the CV editor identifies the next one):
// the half of block 121 that the macros never use is read from the decoder that is written.
TEST_F(MacroTransfer, AWriteAfterReopeningKeepsTheSecondHalfOfTheDecoderOnTheTester) {
    int n = 0;
    const MacroTab made = tableOf({144, 64, 255}, &n);
    putMacros(made, n);
    win().ZumDecMenu->trigger();
    ASSERT_EQ(prompts(), QStringList{"Ablauf im Decoder gespeichert!"});
    win().BeendenMenu->trigger();

    std::vector<uint8_t> other(512);
    for (int i = 0; i < 512; ++i) other[i] = static_cast<uint8_t>((i * 7 + 3) & 0xFF);
    ASSERT_TRUE(env.tester.setBlock(121, other));
    open();
    win().ZumDecMenu->trigger();
    EXPECT_EQ(prompts(), (QStringList{"Ablauf im Decoder gespeichert!", "Ablauf im Decoder gespeichert!"}));
    const auto after = block121();
    ASSERT_EQ(after.size(), 512u);
    EXPECT_EQ(std::vector<uint8_t>(after.begin(), after.begin() + 3), (std::vector<uint8_t>{144, 64, 255}));
    EXPECT_EQ(std::vector<uint8_t>(after.begin() + 256, after.end()),
              std::vector<uint8_t>(other.begin() + 256, other.end()));
}

TEST_F(MacroTransfer, AFaultyProgramIsNeverWritten) {
    struct Case {
        const char* what;
        QString param;
    } cases[] = {
        {"statement error", "(sollfahrstufe,1,300)"},
        {"too many tokens", "(flag,1,2,3)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        env.boxes->boxes.clear();
        q().erase_macrotab();
        win().NeuMenu->trigger();
        q().macrotab(1, 1).ParamText = c.param;
        win().ZumDecMenu->trigger();
        EXPECT_EQ(prompts(), QStringList{"Fehler im Ablauf – siehe Listing:" + CR + dir("QuandrixTempFile.lst")});
        EXPECT_EQ(env.boxes->boxes.at(0).title, "Fehler");
        EXPECT_EQ(env.tester.blockWriteCount(121), 0);
    }
    // An overflow: 300 bytes of program.
    env.boxes->boxes.clear();
    q().erase_macrotab();
    win().NeuMenu->trigger();
    // Macro 1 ends up with a start row, 149 speed rows and an end row, 300 bytes of program by the
    // comment above, which is more than the 256 bytes of the macro half. The compile has to refuse
    // it before any block read is sent.
    for (int r = 2; r <= 150; ++r) q().macrotab(1, r) = macroRow(11, "speed", "(5)", "Fahrstufe = 5");
    q().macrotab(1, 151) = macroRow(4, "end", "", "Ablauf Ende!", 14);
    win().ZumDecMenu->trigger();
    ASSERT_FALSE(prompts().isEmpty());
    EXPECT_EQ(prompts().last(), "Fehler im Ablauf – siehe Listing:" + CR + dir("QuandrixTempFile.lst"));
    EXPECT_EQ(env.tester.blockWriteCount(121), 0);
    EXPECT_TRUE(env.tester.received(sim::Family::BlockRead).empty()) << "nothing is even read";
}

TEST_F(MacroTransfer, AFailedReadChangesNothing) {
    int n = 0;
    const MacroTab made = tableOf({144, 64, 255}, &n);
    putMacros(made, n);
    q().imd_datei = dir("Lok.imd");
    env.writeFile("Lok.im", "alt\r\n");
    // Form_Terminate runs before the open. The stale source Lok.im must still hold "alt" after the
    // failed read.
    win().Form_Terminate();
    open();
    win().MacroCombo.setListIndex(0);
    const MacroTab before = q().macrotab;
    const BlockArray cv = q().QuandrixCV;
    // The read fails, so the table, QuandrixCV, the count, the grid and the source file must stay
    // as they were, and the wait window must be hidden again.
    env.tester.setNeverReachable(true);  // a decoder left in its application enters its bootloader again
    win().AusDecMenu->trigger();
    ASSERT_FALSE(prompts().isEmpty());
    EXPECT_EQ(prompts().last(), "Fehler beim Laden der Daten aus dem Decoder!");
    EXPECT_EQ(env.boxes->boxes.back().title, "Fehler");
    EXPECT_TRUE(q().macrotab == before);
    EXPECT_EQ(q().QuandrixCV, cv);
    EXPECT_EQ(q().macro_anzahl, 1);
    EXPECT_EQ(gridTexts(), (QStringList{"wenn Lok fährt", "Nothalt", "Ablauf Ende!"}));
    EXPECT_EQ(env.readFile("Lok.im"), "alt\r\n");
    EXPECT_FALSE(prg().WaitWin().isVisible());
    EXPECT_TRUE(win().daten_ungesichert) << "closing asks";
}

// The decoder restarted since it was identified and left its bootloader: the read and the write of
// block 121 enter it again, as the identification does, and go through.
TEST_F(MacroTransfer, ReadAndWriteEnterTheBootloaderAgainAfterTheDecoderRestarted) {
    // These four accesses are the ones the identification makes to enter the bootloader. A read
    // and a write after a restart must each send exactly this sequence before touching block 121.
    const std::vector<sim::ProgAccess> reentry = {
        {254, 17, true, 0}, {255, 10, true, 0}, {256, 58, true, 0}, {800, 170, true, 0x0F}};
    const std::vector<uint8_t> bytes{144, 64, 255};  // start(fahrbit,1) stop end
    std::vector<uint8_t> b = block121();
    std::fill(b.begin(), b.begin() + 256, 255);
    std::copy(bytes.begin(), bytes.end(), b.begin());
    ASSERT_TRUE(env.tester.setBlock(121, b));

    // reset() leaves the decoder outside its bootloader, as the assertion checks, so the read has
    // to enter it again on its own.
    env.tester.reset();
    ASSERT_FALSE(env.tester.bootloaderActive());
    win().AusDecMenu->trigger();
    EXPECT_TRUE(prompts().isEmpty()) << prompts().join("|").toStdString();
    EXPECT_EQ(env.tester.progAccesses(), reentry);
    EXPECT_EQ(q().macro_anzahl, 1);
    EXPECT_EQ(gridTexts(), (QStringList{"wenn Lok fährt", "Nothalt", "Ablauf Ende!"}));

    // The decoder is restarted and the log cleared before the write, so the write must enter the
    // bootloader again by itself. It must write only block 121.
    env.tester.restart();
    env.tester.clearLog();
    q().macrotab(1, 2) = macroRow(11, "speed", "(5)", "Fahrstufe = 5");
    win().ZumDecMenu->trigger();
    EXPECT_EQ(prompts(), QStringList{"Ablauf im Decoder gespeichert!"});
    EXPECT_EQ(env.tester.progAccesses(), reentry);
    EXPECT_EQ(env.tester.blockWrites(), std::vector<int>{121});
    const auto after = block121();
    EXPECT_EQ(after[1], 65) << "speed(5) written";
    EXPECT_TRUE(std::equal(after.begin() + 256, after.end(), b.begin() + 256)) << "the second half is the decoder's";
}

TEST_F(MacroTransfer, AMemoryWithMoreThanAHundredRowsKeepsThemAll) {
    // One start byte, 120 stop bytes and an end byte give a macro of 122 rows, more than a
    // hundred.
    std::vector<int> bytes{144};
    for (int i = 0; i < 120; ++i) bytes.push_back(64);  // stop
    bytes.push_back(255);
    std::vector<uint8_t> b(512, 0);
    // The second half is zeros here, so the final comparison also checks that the write keeps what
    // the read found there.
    for (size_t i = 0; i < 256; ++i) b[i] = i < bytes.size() ? static_cast<uint8_t>(bytes[i]) : 255;
    ASSERT_TRUE(env.tester.setBlock(121, b));
    win().AusDecMenu->trigger();
    EXPECT_EQ(q().macrotab(1, 122).Kommando, "end");
    EXPECT_EQ(win().Macro.Rows(), 123);
    // Saved and written, every row goes along.
    env.dialogs->names.push_back(dir("Lang.imd"));
    win().SpeichernMenu->trigger();
    // The saved source has one line per row, all 122. Writing to the decoder again must then
    // reproduce the block exactly.
    EXPECT_EQ(plat::SplitLines(plat::DecodeCp1252(env.readFile("Lang.im"))).size(), 122);
    env.boxes->boxes.clear();
    win().ZumDecMenu->trigger();
    EXPECT_EQ(prompts(), QStringList{"Ablauf im Decoder gespeichert!"});
    EXPECT_EQ(block121(), b);
}

}  // namespace
