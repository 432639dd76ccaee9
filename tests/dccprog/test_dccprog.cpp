// The DCC programming window and its programming-track module against the simulated tester.
#include "app/Start.h"
#include "app/frmHelp.h"
#include "DccWindowTest.h"
#include "dccprog/DCCProg.h"
#include "dccprog/DCC_Prog_Modul.h"
#include "link/BootKom.h"
#include "support/Input.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QFile>
#include <QLabel>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>

using namespace throttletest;
using sim::Family;
using sim::KnobKind;
using testsupport::clickGridCell;

namespace {

// The colour numbers that input boxes and table cells are compared against: 255 for the red that
// flags a value out of range, 0 for the black of a valid one.
constexpr int kRed = 255;
constexpr int kBlack = 0;

// Fixture for the DCC window. The helpers reach the window through dcc(), read the simulated
// tester's log of programming-track accesses and fill the CV table directly. Tests call
// env.tester.clearLog() before a second transfer so that only its accesses are compared.
class DccProg : public DccWindowTest {
protected:
    DCCProg& win() { return dcc(); }
    // The tester's log of programming-track reads and writes in the order they happened. A read is
    // logged with value 0, as in {45, 0, false, 0}.
    std::vector<sim::ProgAccess> accesses() const { return env.tester.progAccesses(); }
    // Keeps only the CV numbers, in order, so a test can compare which CVs a loop touched without
    // caring about the values.
    std::vector<int> cvsOf(const std::vector<sim::ProgAccess>& a) const {
        std::vector<int> v;
        for (const auto& x : a) v.push_back(x.cv);
        return v;
    }
    // Adds a knob that makes the tester answer this CV's read or write with the given status. The
    // tests use 2 for "keine Antwort", 3 for "Kurzschluss" and 4 for "keine Lok".
    void progStatus(int cv, int status, bool write) {
        tester().addKnob({.kind = KnobKind::ProgStatus,
                          .sel = {.family = write ? Family::ProgWrite : Family::ProgRead, .cv = cv},
                          .arg = status});
    }
    // The list box texts from top to bottom, such as "CV   1 =   3".
    QStringList listEntries() {
        QStringList l;
        for (int i = 0; i < win().CVListe->ListCount(); ++i) l << win().CVListe->List(i);
        return l;
    }
    // True only if all six transfer buttons are enabled. The tests use it to see that the window
    // has gone back to its idle state after a transfer or a cancel.
    bool transferButtonsEnabled() {
        auto& w = win();
        for (auto* b : {w.DecRdCVBut, w.DecWrCVBut, w.RDCVBut, w.WRCVBut, w.DecRdUserList, w.DecWrUserList})
            if (!b->Enabled()) return false;
        return true;
    }
    // The four buttons that follow the validity of the last edited input box. The user-list
    // buttons are left out because EachBoxChecksItsOwnMaximum expects DecRdUserList to stay
    // enabled whatever the boxes hold.
    bool fourButtonsEnabled() {
        auto& w = win();
        return w.RDCVBut->Enabled() && w.WRCVBut->Enabled() && w.DecRdCVBut->Enabled() && w.DecWrCVBut->Enabled();
    }
    // Table rows: CV text, marked, value text.
    struct Row {
        QString cv;
        // Written into column 1 as a single blank. An empty cell, or two blanks as in
        // DecoderLesenReadsTheMarkedRowsWithARealCv, counts as not marked.
        bool marked;
        QString value;
    };
    // Row 0 is the fixed header, so the grid gets one row more than the data and data row r holds
    // rows[r - 1]. Only columns 0, 1 and 3 are written; the Erklärung column and the bit columns 4
    // to 11 are left as they are.
    void setRows(const std::vector<Row>& rows) {
        auto* g = win().Tabelle;
        g->setRows(static_cast<int>(rows.size()) + 1);
        for (int r = 1; r <= static_cast<int>(rows.size()); ++r) {
            const Row& row = rows[r - 1];
            g->setTextMatrix(r, 0, row.cv);
            g->setTextMatrix(r, 1, row.marked ? " " : "");
            g->setTextMatrix(r, 3, row.value);
        }
    }
    // Texts of columns from to to of one row, both ends included. For example, cells(1, 3, 11)
    // gives the value cell followed by the bits 7 down to 0.
    QStringList cells(int row, int from, int to) {
        QStringList l;
        for (int c = from; c <= to; ++c) l << win().Tabelle->TextMatrix(row, c);
        return l;
    }
    // Loads the simulated decoder. Values are cast to uint8_t because a CV holds one byte.
    void setStandardCvs(std::initializer_list<std::pair<int, int>> cvs) {
        for (auto [cv, v] : cvs) tester().setCv(cv, static_cast<std::uint8_t>(v));
    }
};

// ---- opening ------------------------------------------------------------------------------------------

TEST_F(DccProg, SonstigeSwitchesTrackPowerOnAndShowsTheWindowInItsFirstState) {
    auto& w = win();
    EXPECT_TRUE(w.isVisible());
    EXPECT_GT(w.width(), 600);
    EXPECT_GT(w.height(), 400);
    // While the DCC window is open the main window is disabled.
    // ClosingHidesAndReopeningKeepsEverything checks that closing enables it again.
    EXPECT_FALSE(mw().Enabled());
    EXPECT_TRUE(tester().track());
    EXPECT_EQ(mw().StopGoBut->Caption(), "GO");
    EXPECT_FALSE(prg().Start().DccProgInit);
    EXPECT_EQ(w.Caption(), "DCC Programmierung");
    EXPECT_EQ(mod().SpeedCaller, 1);
    EXPECT_EQ(w.CVListe->ListCount(), 0);
    // Boxes 1 to 6 stand for CV 1 to 6. Box 1 shows the long address instead when CV29 bit 5 is
    // set. "-" means no value has been read yet.
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(w.CVTxt->at(i).Text(), "-") << i;
    EXPECT_EQ(w.CV7Lbl->Caption(), "-");
    EXPECT_EQ(w.CV8Lbl->Caption(), "-");
    // CV29's eight bits as check boxes, 0 to 7. All of them are clear until a value arrives, as
    // Cv29IsWrittenOnlyWhenItHasAValue relies on.
    for (int i = 0; i <= 7; ++i) EXPECT_EQ(w.CV29Bit->at(i).Value(), plat::vbUnchecked) << i;
    EXPECT_TRUE(transferButtonsEnabled());
    EXPECT_FALSE(w.Cancel->Enabled());
    EXPECT_EQ(w.ReadRCDataLabel->Caption(), "-");
    EXPECT_EQ(w.TabNameTxt->Caption(), "-");
    EXPECT_EQ(w.RDCVBut->Caption(), "Lesen ");
    EXPECT_EQ(w.DecWrCVBut->Caption(), "Decoder pogrammieren");
    EXPECT_EQ(w.CV29Bit->at(3).Caption(), "Bit3: Rail-Com eingeschaltet (falls vorhanden)");
    // Accepts either a fixed-pitch font or a family named Courier, so the check holds on platforms
    // that report the font either way.
    EXPECT_EQ(w.CVTxt->at(3).font().fixedPitch() || w.CVTxt->at(3).font().family().contains("Courier"), true);
}

TEST_F(DccProg, TheFileTableAndSpeedEntriesStandWithTheirCaptions) {
    auto& w = win();
    const std::pair<plat::Menu*, const char*> entries[] = {
        {w.LoadMenu.get(), "Laden"},
        {w.SaveMenu.get(), "Speichern"},
        {w.SaveAsMenu.get(), "Speichern unter"},
        {w.CVTabLoad.get(), "Spez. CV-Tabelle laden"},
        {w.CVTabSave.get(), "Spez. CV_tabelle speichern"},
        {w.SpeedTabMenu.get(), "Fahrstufentabelle"},
        {w.CVTabHeadMenu.get(), "--- CV Tabelle:  ---"},
        {w.CVTab_einf.get(), "Zeile einfügen   (Einfg)"},
        {w.CVTab_clr.get(), "Zeile löschen    (Entf)"},
        {w.CVTAB_Clrall.get(), "Tabelle löschen"},
    };
    // The expected captions are converted from UTF-8 because some of them contain umlauts; each
    // caption is compared exactly.
    for (auto [m, caption] : entries) EXPECT_EQ(m->Caption(), QString::fromUtf8(caption));
}

// ---- the list box --------------------------------------------------------------------------------------

TEST_F(DccProg, ListEntriesLineUpAndCarryTheirCvNumber) {
    // The entry format: "CV", the number right-aligned to three places, " = ", then the value
    // right-aligned to three places. A four-digit CV such as 1024 simply widens the field.
    struct Case {
        int cv, value;
        const char* entry;
    };
    const Case cases[] = {
        {5, 7, "CV   5 =   7"},
        {29, 34, "CV  29 =  34"},
        {261, 255, "CV 261 = 255"},
        {1024, 0, "CV 1024 =   0"},
    };
    // CVWert is indexed by CV number. The cases are set in ascending CV order, and the list is
    // expected in that same order.
    for (const auto& c : cases) mod().CVWert[c.cv] = c.value;
    mod().show_cv_list();
    ASSERT_EQ(win().CVListe->ListCount(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(win().CVListe->List(i), cases[i].entry);
        // ItemData carries the CV number, so a click does not have to parse the text of the entry.
        EXPECT_EQ(win().CVListe->ItemData(i), cases[i].cv);
    }
    // A click puts number and value into the single-CV boxes.
    win().CVListe->setListIndex(2);
    EXPECT_EQ(win().CVAdrTxt->Text(), "261");
    EXPECT_EQ(win().CVValTxt->Text(), "255");
    win().CVListe->setListIndex(3);
    // Setting 1024 from code keeps all four digits, even though 1023 is the largest CV number the
    // address box accepts as valid.
    EXPECT_EQ(win().CVAdrTxt->Text(), "1024") << "a number set from code is not cut to the typed length";
}

// ---- the table ----------------------------------------------------------------------------------------

TEST_F(DccProg, EveryActivationLaysTheTableOut) {
    // A widened column and a changed header made before Hide and Show must be undone. The grid
    // also comes back with only its header row.
    auto* g = win().Tabelle;
    g->setColWidth(2, 15);
    g->setTextMatrix(0, 3, "x");
    win().Hide();
    win().Show();
    EXPECT_EQ(g->Rows(), 1);
    EXPECT_EQ(g->FixedRows(), 1);
    EXPECT_EQ(g->FixedCols(), 1);
    ASSERT_EQ(g->Cols(), 12);
    // The bit columns run from bit 7 in column 4 down to bit 0 in column 11.
    const char* heads[] = {"CV", "Op", "Erklärung", "Wert", "7", "6", "5", "4", "3", "2", "1", "0"};
    // Widths are in pixels and are scaled to twips by twipsPerPixel. The columns add up to 440
    // pixels; the grid and the table name label are both 467 pixels wide.
    const int widths[] = {50, 20, 200, 50, 15, 15, 15, 15, 15, 15, 15, 15};
    for (int c = 0; c < 12; ++c) {
        EXPECT_EQ(g->TextMatrix(0, c), QString::fromUtf8(heads[c])) << c;
        EXPECT_EQ(g->ColWidth(c), widths[c] * plat::twipsPerPixel) << c;
        // Only the Erklärung column, column 2, is left-aligned; every other column is centred.
        EXPECT_EQ(g->ColAlignment(c), c == 2 ? plat::flexAlignLeftCenter : plat::flexAlignCenterCenter) << c;
    }
    EXPECT_EQ(g->Width(), 467 * plat::twipsPerPixel);
    EXPECT_EQ(win().TabNameTxt->Width(), 467 * plat::twipsPerPixel);
    EXPECT_TRUE(g->isVisible());
    EXPECT_FALSE(win().HakenPic->Visible());
    // The picture is 15 by 15, the same width as a bit column.
    EXPECT_EQ(win().HakenPic->Picture().size(), QSize(15, 15));
}

TEST_F(DccProg, TheValueAndBitCellsFollowTheImage) {
    // Row 1 and row 4 both hold CV 3. Row 2 holds CV 5, which has no value yet. "abc" is not a
    // number and 2000 lies above the largest CV, so show_cv_list leaves those two rows alone.
    setRows({{"3", false, "7"}, {"5", true, "9"}, {"abc", false, "4"}, {"3", false, ""}, {"2000", false, "8"}});
    auto& m = mod();
    m.CVWert[3] = 10;
    m.show_cv_list();
    // Value 10 is 00001010, so columns 4 to 11 read 0,0,0,0,1,0,1,0.
    const QStringList ten = {"10", "0", "0", "0", "0", "1", "0", "1", "0"};
    EXPECT_EQ(cells(1, 3, 11), ten);
    EXPECT_EQ(cells(4, 3, 11), ten) << "every row of the CV";
    // CV 5 has no value, so the "9" typed into its row is replaced by "-" in the value cell and in
    // all eight bit cells.
    EXPECT_EQ(cells(2, 3, 11), QStringList(9, "-"));
    EXPECT_EQ(cells(3, 3, 3), QStringList{"4"}) << "a row without a CV number is left alone";
    EXPECT_EQ(cells(5, 3, 3), QStringList{"8"});
    // A value above 255 shows its low eight bits; the bits give the value back.
    win().Tabelle->setTextMatrix(2, 3, "300");
    m.show_cv_bits(2);
    EXPECT_EQ(cells(2, 4, 11), (QStringList{"0", "0", "1", "0", "1", "1", "0", "0"}));
    // Bit 0 becomes "-" and bit 7 becomes "1". bits_to_value counts "-" as a clear bit, so the
    // result is 128 + 32 + 8 + 4 = 172.
    win().Tabelle->setTextMatrix(2, 11, "-");
    win().Tabelle->setTextMatrix(2, 4, "1");
    m.bits_to_value(2);
    EXPECT_EQ(win().Tabelle->TextMatrix(2, 3), "172");
    // Row indices outside the grid. The test only asks that both calls return.
    m.show_cv_bits(99);  // no such row
    m.bits_to_value(-1);
}

TEST_F(DccProg, DecoderLesenReadsTheMarkedRowsWithARealCv) {
    // Each CV gets cv + 1, so a read value shows which CV it came from: CV 3 reads as 4 and CV 29
    // reads as 30.
    for (int cv : {3, 29, 7}) tester().setCv(cv, static_cast<std::uint8_t>(cv + 1));
    // Of these rows only 3 and 29 are marked and hold a real CV. 2000 is above the range, 0 is not
    // a CV and "x" is not a number. Row 7 is unmarked by the next line.
    setRows({{"3", true, "-"}, {"17", false, "-"}, {"29", true, "-"}, {"2000", true, "-"}, {"0", true, "-"},
             {"x", true, "-"}, {"7", true, "-"}});
    win().Tabelle->setTextMatrix(7, 1, "  ");  // two blanks: not marked
    press(*win().DecRdUserList);
    EXPECT_EQ(cvsOf(accesses()), (std::vector<int>{3, 29}));
    EXPECT_EQ(cells(1, 3, 3), QStringList{"4"});
    EXPECT_EQ(cells(3, 3, 3), QStringList{"30"});
    EXPECT_EQ(mod().ListNr, DCC_Prog_Modul::UserList);
    EXPECT_EQ(win().DCCProgStat->Caption(), " Lesevorgang beendet ");

    // Second part: with no marked row, both list buttons must do nothing, and the status line
    // keeps the text set just before.
    env.tester.clearLog();
    setRows({{"3", false, "-"}});
    win().DCCProgStat->setCaption("vorher");
    press(*win().DecRdUserList);
    press(*win().DecWrUserList);
    EXPECT_TRUE(accesses().empty()) << "no marked row: nothing happens";
    EXPECT_EQ(win().DCCProgStat->Caption(), "vorher");
}

TEST_F(DccProg, DecoderPogrammierenWritesTheTableValues) {
    // CV 7 is the first entry and goes out. CV 8 follows later and is skipped. CV 3 has "-" and so
    // no value. CV 17 is unmarked, and its 99 is not even taken into CVWert.
    setRows({{"7", true, "12"}, {"3", true, "-"}, {"8", true, "5"}, {"29", true, "34"}, {"17", false, "99"}});
    press(*win().DecWrUserList);
    const std::vector<sim::ProgAccess> want = {{7, 12, true, 0}, {29, 34, true, 0}};
    EXPECT_EQ(accesses(), want) << "CV 7 goes out as the first entry, CV 8 later does not, CV 3 has no value";
    EXPECT_EQ(mod().CVWert[29], 34);
    EXPECT_EQ(mod().CVWert[3], DCC_Prog_Modul::NoValue);
    EXPECT_EQ(mod().CVWert[17], DCC_Prog_Modul::NoValue);
    EXPECT_EQ(win().DCCProgStat->Caption(), " Schreibvorgang beendet - ohne Wert nicht geschrieben: CV 3");
}

TEST_F(DccProg, AValueAbove255InAMarkedRowSendsNothing) {
    // The unmarked 999 does not matter. The marked 300 blocks the whole write, including CV 3's
    // valid 12.
    setRows({{"3", true, "12"}, {"29", true, "300"}, {"4", false, "999"}});
    mod().CVWert[3] = 1;
    // A copy of the whole value array, so the test can show that a refused write changes no stored
    // value.
    const auto before = mod().CVWert;
    press(*win().DecWrUserList);
    EXPECT_TRUE(accesses().empty());
    EXPECT_TRUE(mod().CVWert == before);
    EXPECT_EQ(win().Tabelle->CellForeColor(2, 3), kRed) << "the red cell shows why";
    EXPECT_NE(win().Tabelle->CellForeColor(1, 3), kRed);
    // The refusal shows no message box; the red cell is the only sign.
    EXPECT_TRUE(env.boxes->boxes.empty());
    win().Tabelle->setTextMatrix(2, 3, "200");
    press(*win().DecWrUserList);
    EXPECT_EQ(cvsOf(accesses()), (std::vector<int>{3, 29}));
}

TEST_F(DccProg, MoreThan1001MarkedRowsAreRefused) {
    std::vector<Row> rows;
    // 1002 marked rows with CVs 1 to 1002. i % 1024 never wraps here because i stays below 1002.
    for (int i = 0; i < 1002; ++i) rows.push_back({QString::number(1 + i % 1024), true, "1"});
    rows.push_back({"5000", true, "1"});  // not a CV: does not count
    setRows(rows);
    // The read button and the write button refuse in the same way, with one error box and no
    // access.
    for (auto* b : {win().DecRdUserList, win().DecWrUserList}) {
        env.boxes->boxes.clear();
        const auto before = mod().CVWert;
        press(*b);
        EXPECT_TRUE(accesses().empty());
        EXPECT_TRUE(mod().CVWert == before);
        ASSERT_EQ(boxTexts(), QStringList{"Höchstens 1001 Zeilen können übertragen werden!"});
        EXPECT_EQ(env.boxes->boxes[0].title, "Fehler");
    }
    // Dropping the 5000 row and one CV row leaves exactly 1001 counted rows. The read then touches
    // every one of them, because the skip of CV 7 and 8 applies only to writes.
    rows.pop_back();
    rows.pop_back();  // 1001 rows go
    setRows(rows);
    env.boxes->boxes.clear();
    press(*win().DecRdUserList);
    EXPECT_EQ(accesses().size(), 1001u);
}

// ---- manufacturer names --------------------------------------------------------------------------------

TEST(Hersteller, LinesAsTheFileHoldsThem) {
    // Rules the cases show. The number before the first colon may have leading blanks, and text
    // that is not a number gives 0. The name starts two characters after the colon. Numbers 0 to
    // 256 are stored; a line that is empty, has no colon, or holds a number that is negative,
    // above 256 or too large for an int is refused.
    struct Case {
        const char* line;
        bool stored;
        int number;
        const char* name;
    };
    const Case cases[] = {
        {"85: X", true, 85, "X"},
        {"85:X", true, 85, ""},  // the character after the colon is skipped
        {"  162: Velk", true, 162, "Velk"},
        {"0: Null", true, 0, "Null"},
        {"256: keiner", true, 256, "keiner"},
        {"Name: ohne Nummer", true, 0, "ohne Nummer"},
        {"7: a: b", true, 7, "a: b"},
        {"ohne Doppelpunkt", false, 0, ""},
        {"", false, 0, ""},
        {"257: zu groß", false, 0, ""},
        {"-1: negativ", false, 0, ""},
        {"99999999999: riesig", false, 0, ""},
    };
    for (const auto& c : cases) {
        // -5 is a starting value that none of the cases expects. Only the stored cases look at
        // number afterwards.
        int number = -5;
        QString name;
        EXPECT_EQ(DCC_Prog_Modul::hersteller_line(QString::fromUtf8(c.line), number, name), c.stored) << c.line;
        if (!c.stored) continue;
        EXPECT_EQ(number, c.number) << c.line;
        EXPECT_EQ(name, QString::fromUtf8(c.name)) << c.line;
    }
}

TEST_F(DccProg, TheShippedNamesFileIsReadOnceAndShownForCv8) {
    // The shipped names file is read when the window is set up, and the umlaut only comes out
    // right if the file is decoded as Windows-1252.
    EXPECT_EQ(mod().Hersteller[85], "Brasselhof");
    EXPECT_EQ(mod().Hersteller[162], "Velk");
    EXPECT_EQ(mod().Hersteller[238], QString::fromUtf8("Mühlbach Digital")) << "Windows-1252";
    EXPECT_EQ(mod().Hersteller[256], "-");
    // CV 8 values outside 0 to 255, such as 300 or -2, show "-", just as 256's own entry does. A
    // number without a line in the file, such as 3, shows an empty caption.
    const std::pair<int, const char*> shown[] = {{85, "Brasselhof"}, {256, "-"}, {300, "-"}, {-2, "-"}, {3, ""}};
    for (auto [cv8, text] : shown) {
        mod().CVWert[8] = cv8;
        mod().show_basic_cvs();
        EXPECT_EQ(win().CV8Lbl->Caption(), QString::fromUtf8(text)) << cv8;
    }
}

// Every shipped name is read whole beside "Hersteller:", and its lines stay clear of the buttons below.
TEST_F(DccProg, EveryShippedManufacturerNameIsShownWhole) {
    auto& w = win();
    auto* label = qobject_cast<QLabel*>(w.CV8Lbl->innerWidget());
    ASSERT_NE(label, nullptr);
    // For each manufacturer number that has a name, the label's height needed at its width must
    // fit its actual height, so a wrapped name is never cut off.
    for (int n = 0; n <= 255; ++n) {
        if (mod().Hersteller[n].isEmpty()) continue;
        mod().CVWert[8] = n;
        mod().show_basic_cvs();
        EXPECT_LE(label->heightForWidth(w.CV8Lbl->width()), w.CV8Lbl->height()) << mod().Hersteller[n].toStdString();
    }
    for (auto* b : {w.DecRdCVBut, w.DecWrCVBut})
        EXPECT_FALSE(w.CV8Lbl->geometry().intersects(b->geometry()));
}

TEST_F(DccProg, ABadOrMissingNamesFileNeverWritesOutsideTheTable) {
    auto& m = mod();
    // Emptying the table first means every entry checked below comes from this file alone.
    m.Hersteller = {};
    // Lines with 300, with -4 and with no colon are refused by hersteller_line. Number 1 appears
    // twice and 256 once.
    env.writeFile("Conf/Hersteller.dat", QByteArray("1: Eins\r\n300: zu gross\r\nkein Doppelpunkt\r\n-4: weg\r\n"
                                                    "256: unbekannt\r\n1: Erster\r\n"));
    m.read_hersteller();
    EXPECT_EQ(m.Hersteller[1], "Erster") << "a later line replaces the earlier one";
    EXPECT_EQ(m.Hersteller[256], "unbekannt");
    EXPECT_EQ(m.Hersteller[0], "");
    m.Hersteller = {};
    // With the file removed, Neuer Decoder reads the names again: 256 returns to "-", number 1
    // stays empty and no message box appears.
    QFile::remove(env.file("Conf/Hersteller.dat"));
    win().NeuDecMenu->trigger();
    EXPECT_TRUE(env.boxes->boxes.empty());
    EXPECT_EQ(m.Hersteller[1], "");
    EXPECT_EQ(m.Hersteller[256], "-");
}

// ---- list loops ----------------------------------------------------------------------------------------

TEST_F(DccProg, ReadingTheStandardCvsShowsWhatAnsweredAndOneBoxPerFailingCv) {
    // The standard read runs CV 1 to 8, then 17, 18 and 29. CV 3 is answered with status 3 and CV
    // 17 with status 4. Each failure raises its own box and the loop goes on with the next CV.
    setStandardCvs({{1, 3}, {2, 4}, {3, 10}, {4, 11}, {5, 200}, {6, 90}, {7, 12}, {8, 85}, {17, 199}, {18, 208},
                    {29, 6}});
    progStatus(3, 3, false);
    progStatus(17, 4, false);
    press(*win().DecRdCVBut);
    EXPECT_EQ(cvsOf(accesses()), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 17, 18, 29}));
    EXPECT_EQ(boxTexts(), (QStringList{"Kurzschluss Prog.Gleis", "keine Lok"}));
    for (const auto& b : env.boxes->boxes) EXPECT_EQ(b.title, "Fehler beim Programmieren");
    // Only CVs that answered get an entry; 3 and 17 are missing from the list.
    EXPECT_EQ(listEntries(), (QStringList{"CV   1 =   3", "CV   2 =   4", "CV   4 =  11", "CV   5 = 200",
                                          "CV   6 =  90", "CV   7 =  12", "CV   8 =  85", "CV  18 = 208",
                                          "CV  29 =   6"}));
    auto& w = win();
    EXPECT_EQ(w.CVTxt->at(1).Text(), "3");
    // Box 3 keeps "-" because CV 3 failed.
    EXPECT_EQ(w.CVTxt->at(3).Text(), "-");
    EXPECT_EQ(w.CVTxt->at(5).Text(), "200");
    EXPECT_EQ(w.CV7Lbl->Caption(), "12");
    EXPECT_EQ(w.CV8Lbl->Caption(), "Brasselhof");
    // CV29 = 6 sets bits 1 and 2. Bit 5 stays clear, so box 1 shows CV 1's short address, 3.
    EXPECT_EQ(w.CV29Bit->at(1).Value(), plat::vbChecked);
    EXPECT_EQ(w.CV29Bit->at(2).Value(), plat::vbChecked);
    EXPECT_EQ(w.CV29Bit->at(5).Value(), plat::vbUnchecked);
    EXPECT_EQ(w.DCCProgStat->Caption(), " Lesevorgang beendet ");
    EXPECT_TRUE(transferButtonsEnabled());
    EXPECT_FALSE(w.Cancel->Enabled());
}

TEST_F(DccProg, ALostAnswerStoresNothing) {
    tester().setCv(3, 10);
    mod().CVWert[3] = 77;
    // The read of CV 3 gets no answer. The 77 stored before must survive, and the loop still goes
    // on to read CV 4.
    tester().addKnob({.kind = KnobKind::NoAnswer, .sel = {.family = Family::ProgRead, .cv = 3}});
    press(*win().DecRdCVBut);
    EXPECT_EQ(mod().CVWert[3], 77);
    EXPECT_EQ(boxTexts(), QStringList{"keine Antwort"});
    EXPECT_EQ(mod().CVWert[4], tester().cv(4)) << "the loop goes on";
}

TEST_F(DccProg, WritingTheStandardCvsLeavesOutCv7And8) {
    auto& w = win();
    // Box 6 shows "-", so CV 6 has no value. Bit 5 stays clear, so box 1 is CV 1.
    const std::pair<int, const char*> boxes[] = {{1, "3"}, {2, "4"}, {3, "10"}, {4, "11"}, {5, "200"}, {6, "-"}};
    for (auto [i, t] : boxes) w.CVTxt->at(i).setText(t);
    // Ticking bits 1 and 2 gives CV29 the value 6.
    w.CV29Bit->at(1).setValue(plat::vbChecked);
    w.CV29Bit->at(2).setValue(plat::vbChecked);
    press(*w.DecWrCVBut);
    // The write order is 1 to 6, then 17, 18 and 29. CV 7 and 8 are not part of the standard
    // write. CV 6, 17 and 18 have no value here and are left out.
    const std::vector<sim::ProgAccess> want = {
        {1, 3, true, 0}, {2, 4, true, 0}, {3, 10, true, 0}, {4, 11, true, 0}, {5, 200, true, 0}, {29, 6, true, 0},
    };
    EXPECT_EQ(accesses(), want) << "CV 6 shows \"-\" and CV 17/18 were never read: none of them goes out";
    EXPECT_EQ(w.DCCProgStat->Caption(), " Schreibvorgang beendet - ohne Wert nicht geschrieben: CV 6, 17, 18");
    EXPECT_EQ(tester().cv(29), 6);
    EXPECT_EQ(w.CVTxt->at(6).Text(), "-");
}

// A box without a value ("-" for not read, or emptied) is no value to write: the decoder keeps its own.
TEST_F(DccProg, StandardWriteLeavesOutTheCvsOfABoxWithoutAValue) {
    // The decoder's starting contents. 0xC7 and 0xD0 are 199 and 208, which make long address
    // 2000. Each case reads these values first, so all boxes hold a value before one box is
    // emptied or set to "-".
    const std::map<int, int> decoder = {{1, 3}, {2, 4}, {3, 9}, {4, 11}, {5, 200}, {6, 90}, {17, 0xC7}, {18, 0xD0}};
    struct Case {
        const char* name;
        bool longAddress;
        int box;
        const char* text;
        std::vector<int> leftOut;
    } cases[] = {
        {"empty address box", false, 1, "", {1}},
        {"address box showing -", false, 1, "-", {1}},
        {"empty long address box", true, 1, "", {17, 18}},
        {"long address box showing -", true, 1, "-", {17, 18}},
        {"CV3 showing -", false, 3, "-", {3}},
        {"empty CV6", true, 6, "", {6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto [cv, v] : decoder) tester().setCv(cv, static_cast<std::uint8_t>(v));
        // CV29 = 32 sets bit 5, so box 1 stands for CV 17 and 18 together and emptying it leaves
        // out both of them.
        tester().setCv(29, c.longAddress ? 32 : 0);
        press(*win().DecRdCVBut);
        // Confirms the read took place before the write is judged.
        ASSERT_EQ(mod().CVWert[3], 9);
        env.tester.clearLog();
        win().CVTxt->at(c.box).setText(c.text);
        press(*win().DecWrCVBut);

        std::vector<int> written;
        for (const auto& a : accesses())
            if (a.write) written.push_back(a.cv);
        std::vector<int> want;
        for (int cv : {1, 2, 3, 4, 5, 6, 17, 18, 29})
            if (std::find(c.leftOut.begin(), c.leftOut.end(), cv) == c.leftOut.end()) want.push_back(cv);
        EXPECT_EQ(written, want);
        // Every CV written was written with the value just read, and every CV left out keeps its
        // own. Either way the decoder must still match its starting values.
        for (auto [cv, v] : decoder) EXPECT_EQ(tester().cv(cv), v) << "CV " << cv;
        QStringList names;
        for (int cv : c.leftOut) names << QString::number(cv);
        EXPECT_EQ(win().DCCProgStat->Caption(),
                  " Schreibvorgang beendet - ohne Wert nicht geschrieben: CV " + names.join(", "));
        EXPECT_TRUE(boxTexts().isEmpty());
    }
}

// CV29's boxes are clear when it was never read; clear boxes are no value and must not reach the
// decoder as 0 (14 speed steps, digital only). A value comes from the decoder, a file or a tick.
TEST_F(DccProg, Cv29IsWrittenOnlyWhenItHasAValue) {
    auto& w = win();
    QFile file(env.dir.filePath("cv29.CV"));
    // Writes a CV file with its two header lines followed by "cv,value" lines. The file name is
    // queued for the file dialog and Laden is triggered. Truncate makes each load replace what the
    // last one wrote.
    const auto load = [&](const QByteArray& lines) {
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("\"CV-Datei\"\r\n\"\"\r\n" + lines);
        file.close();
        env.dialogs->names.push_back(file.fileName());
        w.LoadMenu->trigger();
    };
    // Toggles one CV29 bit box. Any change to a bit counts as a value for CV29.
    const auto tick = [&](int bit) {
        auto& box = w.CV29Bit->at(bit);
        box.setValue(box.Value() == plat::vbChecked ? plat::vbUnchecked : plat::vbChecked);
    };
    struct Case {
        const char* name;
        std::function<void()> give;
        std::optional<int> written;  // CV29 as written; none: left out
        const char* leftOut;         // the status line's list of CVs left out
    };
    const Case cases[] = {
        {"fresh window", [] {}, std::nullopt, "1, 2, 3, 4, 5, 6, 17, 18, 29"},
        {"read from the decoder", [&] { press(*w.DecRdCVBut); }, 38, ""},
        {"loaded from a file", [&] { load("3,9\r\n29,34\r\n"); }, 34, "1, 2, 4, 5, 6, 17, 18"},
        {"a file without CV29", [&] { load("3,9\r\n"); }, std::nullopt, "1, 2, 4, 5, 6, 17, 18, 29"},
        {"a box ticked", [&] { tick(1); }, 2, "1, 2, 3, 4, 5, 6, 17, 18"},
        {"a box ticked and cleared again", [&] { tick(4), tick(4); }, 0, "1, 2, 3, 4, 5, 6, 17, 18"},
        {"read, then Neuer Decoder", [&] { press(*w.DecRdCVBut), w.NeuDecMenu->trigger(); }, std::nullopt,
         "1, 2, 3, 4, 5, 6, 17, 18, 29"},
        {"ticked, then Neuer Decoder", [&] { tick(1), w.NeuDecMenu->trigger(); }, std::nullopt,
         "1, 2, 3, 4, 5, 6, 17, 18, 29"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a forgotten window, with the decoder's CV29 at 38 ready for a
        // read.
        w.NeuDecMenu->trigger();
        setStandardCvs({{29, 38}});
        c.give();
        tester().setCv(29, 6);  // what the decoder holds when the write starts
        env.tester.clearLog();
        press(*w.DecWrCVBut);

        std::vector<int> cv29Writes;
        for (const auto& a : accesses())
            if (a.write && a.cv == 29) cv29Writes.push_back(a.value);
        EXPECT_EQ(cv29Writes, c.written ? std::vector<int>{*c.written} : std::vector<int>{});
        EXPECT_EQ(tester().cv(29), c.written.value_or(6)) << "without a value the decoder keeps its CV29";
        // The stored value follows the write: the written number, or NoValue when CV29 was left
        // out.
        EXPECT_EQ(mod().CVWert[29], c.written.value_or(DCC_Prog_Modul::NoValue));
        const QString leftOut = QString::fromLatin1(c.leftOut);
        EXPECT_EQ(w.DCCProgStat->Caption(),
                  " Schreibvorgang beendet " + (leftOut.isEmpty() ? "" : "- ohne Wert nicht geschrieben: CV " + leftOut));
        EXPECT_TRUE(boxTexts().isEmpty());
    }
}

// A marked row whose value cell shows "-" is left out; the other rows are written.
TEST_F(DccProg, TableWriteKeepsTheDecodersValueOfARowWithoutAValue) {
    struct Case {
        const char* name;
        const char* cell;
        bool editing;  // the cell's edit mode is on, nothing typed yet: it shows "-" and the cursor
    } cases[] = {{"row showing -", "-", false}, {"empty value cell", "", false}, {"- in edit", "-", true}};
    // CV 3's stored value is reset each round, so none of the cases can take CV 3's value from an
    // earlier round.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tester().setCv(3, 9);
        tester().setCv(4, 1);
        tester().setCv(5, 1);
        mod().CVWert[3] = DCC_Prog_Modul::NoValue;
        setRows({{"3", true, c.cell}, {"4", true, "20"}, {"5", true, "30"}, {"6", false, "-"}});
        if (c.editing) {
            // Clicking the value cell of row 1 starts the grid's edit mode, which still shows "-".
            clickGridCell(*win().Tabelle, 1, 3);
            ASSERT_TRUE(win().Editing);
        }
        env.tester.clearLog();
        press(*win().DecWrUserList);
        EXPECT_EQ(tester().cv(3), 9) << "the decoder keeps its value";
        EXPECT_EQ(tester().cv(4), 20);
        EXPECT_EQ(tester().cv(5), 30);
        EXPECT_EQ(accesses(), (std::vector<sim::ProgAccess>{{4, 20, true, 0}, {5, 30, true, 0}}));
        EXPECT_EQ(mod().CVWert[3], DCC_Prog_Modul::NoValue);
        EXPECT_EQ(win().DCCProgStat->Caption(), " Schreibvorgang beendet - ohne Wert nicht geschrieben: CV 3");
        // After the write, the row of a CV without a value shows "-", even when the cell started
        // empty.
        EXPECT_EQ(win().Tabelle->TextMatrix(1, 3), "-");
    }
}

TEST_F(DccProg, LongAddressesGoOutAsCv17And18) {
    struct Case {
        const char* address;
        int cv17, cv18;
    };
    // CV 17 is 192 + (address >> 8) and CV 18 is address & 255. For example, 2000 gives 192 + 7 =
    // 199 and 2000 - 1792 = 208, and 10239 gives 231 and 255.
    for (const Case c : {Case{"2000", 199, 208}, Case{"10239", 231, 255}, Case{"300", 193, 44}}) {
        env.tester.clearLog();
        auto& w = win();
        // Only bit 5 is ticked, so the CV29 value written is 32.
        w.CV29Bit->at(5).setValue(plat::vbChecked);
        w.CVTxt->at(1).setText(c.address);
        for (int i = 2; i <= 6; ++i) w.CVTxt->at(i).setText("1");
        press(*w.DecWrCVBut);
        std::vector<sim::ProgAccess> got;
        for (const auto& a : accesses())
            if (a.cv == 17 || a.cv == 18 || a.cv == 29) got.push_back(a);
        const std::vector<sim::ProgAccess> want = {{17, c.cv17, true, 0}, {18, c.cv18, true, 0}, {29, 32, true, 0}};
        EXPECT_EQ(got, want) << c.address;
        EXPECT_EQ(tester().cv(17), c.cv17);
        EXPECT_EQ(tester().cv(18), c.cv18);
        EXPECT_EQ(w.CVTxt->at(1).Text(), c.address) << "shown again from CV 17 and 18";
    }
}

TEST_F(DccProg, AUserListWritesCv7Or8OnlyAsItsFirstEntry) {
    auto& m = mod();
    struct Case {
        std::vector<int> list;
        std::vector<int> written;
    };
    // CV 7 or 8 is written only from position 0. Every later 7 or 8 in the list is skipped, so {7,
    // 3, 8, 7, 29} writes 7, 3 and 29.
    const Case cases[] = {
        {{7, 3, 8, 7, 29}, {7, 3, 29}},
        {{8, 8, 7}, {8}},
        {{3, 7, 8}, {3}},  // the skip stops at the list's end
    };
    for (const auto& c : cases) {
        env.tester.clearLog();
        // Filling the list with 7 puts stale entries past the end. A skip that read past
        // CVListeEnde would find them there.
        m.CVListe[2].fill(7);  // stale entries past the end must not be looked at
        for (size_t i = 0; i < c.list.size(); ++i) m.CVListe[2][i] = c.list[i];
        // CVListeEnde holds the index of the last entry, not the number of entries.
        m.CVListeEnde[2] = static_cast<int>(c.list.size()) - 1;
        // Every listed CV gets a value, so nothing is left out for lacking one.
        for (int cv : c.list) m.CVWert[cv] = 5;
        m.ListPos = 0;
        m.ListNr = 2;
        m.DCCProg_buttons(false);
        m.write_cv_list();
        EXPECT_EQ(cvsOf(accesses()), c.written);
    }
}

TEST_F(DccProg, TheSkipNeverRunsPastTheLastPosition) {
    auto& m = mod();
    // Every position after 0 holds 8, so the skip would run over the whole array if nothing
    // stopped it at LastListPos.
    m.CVListe[2].fill(8);
    m.CVListe[2][0] = 1;
    m.CVListeEnde[2] = DCC_Prog_Modul::LastListPos;
    m.CVWert[1] = 9;
    m.ListPos = 0;
    m.ListNr = 2;
    m.write_cv_list();
    EXPECT_EQ(cvsOf(accesses()), std::vector<int>{1});
    // ListPos ends one past the last position, which is how the loop sees that it is finished.
    EXPECT_EQ(m.ListPos, DCC_Prog_Modul::LastListPos + 1);
}

TEST_F(DccProg, AbbruchEndsTheReadAfterTheCvInTransfer) {
    setStandardCvs({{1, 3}, {2, 4}, {3, 10}, {4, 11}, {5, 200}});
    bool cancelUsable = false;
    // The hook fires during the read of CV 4. It records whether Cancel is usable and the read
    // button is blocked, then presses Cancel in the middle of the transfer.
    env.tester.addHook({Family::ProgRead, -1, -1, 4}, [&](const sim::LogEntry&) {
        cancelUsable = win().Cancel->Enabled() && !win().DecRdCVBut->Enabled();
        press(*win().Cancel);
    });
    press(*win().DecRdCVBut);
    EXPECT_TRUE(cancelUsable);
    EXPECT_EQ(cvsOf(accesses()), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(mod().CVWert[4], 11) << "the CV in transfer completes";
    // Cancel stops the loop before CV 5, so CV 5 keeps NoValue, and the status still reports the
    // read as finished.
    EXPECT_EQ(mod().CVWert[5], DCC_Prog_Modul::NoValue);
    EXPECT_EQ(win().DCCProgStat->Caption(), " Lesevorgang beendet ");
    EXPECT_TRUE(transferButtonsEnabled());
    EXPECT_FALSE(win().Cancel->Enabled());
}

// ---- input boxes ---------------------------------------------------------------------------------------

TEST_F(DccProg, EachBoxChecksItsOwnMaximum) {
    auto& w = win();
    struct Case {
        plat::TextBox* box;
        bool longAddress;
        const char* text;
        bool valid;
    };
    // Maximums: the CV number box goes up to 1023. Value boxes and a short address go up to 255,
    // and a long address (bit 5 set) goes up to 10239. "-" and "" count as valid; text with a
    // letter or a leading blank does not.
    const Case cases[] = {
        {w.CVAdrTxt, false, "1023", true},  {w.CVAdrTxt, false, "1024", false},
        {w.CVValTxt, false, "255", true},   {w.CVValTxt, false, "256", false},
        {&w.CVTxt->at(2), false, "255", true},  {&w.CVTxt->at(6), false, "256", false},
        {&w.CVTxt->at(1), false, "255", true},  {&w.CVTxt->at(1), false, "256", false},
        {&w.CVTxt->at(1), true, "10239", true}, {&w.CVTxt->at(1), true, "10240", false},
        {&w.CVTxt->at(4), false, "-", true},    {&w.CVTxt->at(4), false, "", true},
        {&w.CVTxt->at(4), false, "12a", false}, {&w.CVTxt->at(4), false, " 1", false},
    };
    for (const auto& c : cases) {
        w.CV29Bit->at(5).setValue(c.longAddress ? plat::vbChecked : plat::vbUnchecked);
        // Setting "7" first starts each case from a valid box, whatever the previous case left
        // behind.
        c.box->setText("7");
        c.box->setText(c.text);
        EXPECT_EQ(c.box->ForeColor(), c.valid ? kBlack : kRed) << c.box->objectName().toStdString() << " " << c.text;
        EXPECT_EQ(fourButtonsEnabled(), c.valid) << c.text;
        // DecRdUserList does not follow the input boxes.
        EXPECT_TRUE(w.DecRdUserList->Enabled());
    }
}

TEST_F(DccProg, TheLongAddressBitSwitchesTheAddressShown) {
    auto& m = mod();
    auto& w = win();
    // 199 and 208 in CV 17 and 18 make long address 2000.
    m.CVWert[17] = 199;
    m.CVWert[18] = 208;
    w.CV29Bit->at(5).setValue(plat::vbChecked);
    EXPECT_EQ(w.CVTxt->at(1).Text(), "2000");
    w.CV29Bit->at(5).setValue(plat::vbUnchecked);
    // With bit 5 clear the box shows CV 1, which has no value.
    EXPECT_EQ(w.CVTxt->at(1).Text(), "-");
    m.CVWert[1] = 3;
    // show_basic_cvs takes bit 5 from the stored CV29 = 32, not from the check box, so the box
    // shows the long address again.
    m.CVWert[29] = 32;
    m.show_basic_cvs();
    EXPECT_EQ(w.CVTxt->at(1).Text(), "2000");
}

// A long address that comes with its CV29 (from the decoder or a file) is no input error: the box is
// checked against the range of the bit that came with it, whatever the box showed before.
TEST_F(DccProg, ALongAddressFromTheDecoderOrAFileIsShownAsValid) {
    auto& w = win();
    QFile file(env.dir.filePath("lang.CV"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // CV29 = 38 has bit 5 set, and CV 17 and 18 make 2000.
    file.write("\"CV-Datei\"\r\n\"\"\r\n1,3\r\n17,199\r\n18,208\r\n29,38\r\n");
    file.close();
    struct Case {
        const char* how;
        const char* typedBefore;  // the address box before, with bit 5 clear
        std::function<void()> bring;
    };
    const auto load = [&] {
        env.dialogs->names.push_back(file.fileName());
        w.LoadMenu->trigger();
    };
    const Case cases[] = {
        {"decoder", "-", [&] { press(*w.DecRdCVBut); }},
        {"file", "-", load},
        {"file over a red 2000", "2000", load},
    };
    setStandardCvs({{1, 3}, {17, 199}, {18, 208}, {29, 38}});
    for (const auto& c : cases) {
        w.NeuDecMenu->trigger();
        w.CVTxt->at(1).setText(c.typedBefore);
        c.bring();
        EXPECT_EQ(w.CV29Bit->at(5).Value(), plat::vbChecked) << c.how;
        EXPECT_EQ(w.CVTxt->at(1).Text(), "2000") << c.how;
        EXPECT_EQ(w.CVTxt->at(1).ForeColor(), kBlack) << c.how;
        EXPECT_TRUE(fourButtonsEnabled()) << c.how;
    }
    EXPECT_TRUE(env.boxes->boxes.empty());
}

TEST_F(DccProg, ValueAndBitsFollowEachOther) {
    auto& w = win();
    // 300 is out of range and shows red, yet the bit boxes still show its low byte, 44.
    w.CVValTxt->setText("300");
    EXPECT_EQ(w.CVValTxt->ForeColor(), kRed);
    for (int i = 0; i <= 7; ++i) EXPECT_EQ(w.CVBit->at(i).Value(), (44 >> i) & 1) << i;
    EXPECT_EQ(w.CVValTxt->Text(), "300") << "the bit boxes do not echo back";
    w.CVValTxt->setText("0");
    // From 0, ticking bits 0 and 7 gives 1 + 128 = 129. The ticks stay in place when the text is
    // updated.
    w.CVBit->at(0).setValue(plat::vbChecked);
    w.CVBit->at(7).setValue(plat::vbChecked);
    EXPECT_EQ(w.CVValTxt->Text(), "129");
    EXPECT_EQ(w.CVBit->at(0).Value(), plat::vbChecked);
    EXPECT_EQ(w.CVBit->at(7).Value(), plat::vbChecked);
}

// ---- single CV -----------------------------------------------------------------------------------------

TEST_F(DccProg, SingleReadShowsTheValueOrTheStatus) {
    struct Case {
        int status;
        const char* text;
    };
    // Status 0 is a normal answer. 2, 3 and 4 each give their own status text.
    for (const Case c : {Case{0, " Programmiergleis: Lesen beendet"}, Case{2, " Programmiergleis: keine Antwort"},
                         Case{3, " Programmiergleis: Kurzschluss"}, Case{4, " Programmiergleis: keine Lok"}}) {
        // Knobs from the previous round are cleared, so only this round's status applies.
        tester().clearKnobs();
        env.boxes->boxes.clear();
        env.tester.clearLog();
        mod().CVWert[45] = DCC_Prog_Modul::NoValue;
        tester().setCv(45, 77);
        // The "5" in the value box must survive a failed read.
        win().CVValTxt->setText("5");
        win().CVAdrTxt->setText("45");
        if (c.status) progStatus(45, c.status, false);
        press(*win().RDCVBut);
        EXPECT_EQ(accesses(), (std::vector<sim::ProgAccess>{{45, 0, false, 0}}));
        EXPECT_EQ(win().DCCProgStat->Caption(), c.text);
        if (c.status == 0) {
            EXPECT_EQ(win().CVValTxt->Text(), "77");
            EXPECT_EQ(mod().CVWert[45], 77);
            EXPECT_EQ(listEntries(), QStringList{"CV  45 =  77"});
            EXPECT_TRUE(boxTexts().isEmpty());
        } else {
            EXPECT_EQ(win().CVValTxt->Text(), "5");
            EXPECT_EQ(mod().CVWert[45], DCC_Prog_Modul::NoValue);
            EXPECT_EQ(boxTexts().size(), 1);
            EXPECT_EQ(env.boxes->boxes[0].title, "Fehler beim Programmieren");
        }
        EXPECT_TRUE(transferButtonsEnabled());
    }
}

TEST_F(DccProg, SingleWriteStoresTheValueWhenTheDecoderTookIt) {
    win().CVAdrTxt->setText("29");
    win().CVValTxt->setText("34");
    press(*win().WRCVBut);
    EXPECT_EQ(accesses(), (std::vector<sim::ProgAccess>{{29, 34, true, 0}}));
    EXPECT_EQ(tester().cv(29), 34);
    EXPECT_EQ(mod().CVWert[29], 34);
    // 34 = 32 + 2, so storing CV29 ticks bit 5.
    EXPECT_EQ(win().CV29Bit->at(5).Value(), plat::vbChecked);
    EXPECT_EQ(win().DCCProgStat->Caption(), " Programmiergleis: Schreiben beendet");
    // The decoder answers the write of CV 30 with status 4. The value box still holds 34.
    progStatus(30, 4, true);
    win().CVAdrTxt->setText("30");
    press(*win().WRCVBut);
    // A refused write stores nothing for the CV.
    EXPECT_EQ(mod().CVWert[30], DCC_Prog_Modul::NoValue);
    EXPECT_EQ(win().DCCProgStat->Caption(), " Programmiergleis: keine Lok");
}

// The buttons follow only the last edited box; the click checks every box its transfer uses.
TEST_F(DccProg, ABadBoxSendsNothingEvenAfterAnotherBoxWasValid) {
    auto& w = win();
    struct Case {
        const char* what;
        std::function<void()> setUp;
        plat::CommandButton* button;
    };
    // Each case sets a bad box and then a valid one, so the buttons, which follow the last edited
    // box, end up enabled. For a single transfer, CV 0, CV "-" and value "-" all block the click.
    const Case cases[] = {
        {"address 99999", [&] { w.CVTxt->at(1).setText("99999"); w.CVTxt->at(2).setText("5"); }, w.DecWrCVBut},
        {"long address 10240",
         [&] {
             w.CV29Bit->at(5).setValue(plat::vbChecked);
             w.CVTxt->at(1).setText("10240");
             w.CVTxt->at(3).setText("5");
         },
         w.DecWrCVBut},
        {"CV3 300", [&] { w.CVTxt->at(3).setText("300"); w.CVTxt->at(1).setText("3"); }, w.DecWrCVBut},
        {"value 300", [&] { w.CVValTxt->setText("300"); w.CVAdrTxt->setText("3"); }, w.WRCVBut},
        {"value -", [&] { w.CVValTxt->setText("-"); w.CVAdrTxt->setText("3"); }, w.WRCVBut},
        {"CV 1024", [&] { w.CVAdrTxt->setText("1024"); w.CVValTxt->setText("3"); }, w.RDCVBut},
        {"CV 0", [&] { w.CVAdrTxt->setText("0"); w.CVValTxt->setText("3"); }, w.WRCVBut},
        {"CV -", [&] { w.CVAdrTxt->setText("-"); w.CVValTxt->setText("3"); }, w.RDCVBut},
    };
    for (const auto& c : cases) {
        // Neuer Decoder between cases resets the values and boxes the previous case set.
        w.NeuDecMenu->trigger();
        env.tester.clearLog();
        c.setUp();
        // Confirms the setup really left the button usable, so the click is what gets refused.
        ASSERT_TRUE(c.button->Enabled()) << c.what;
        const auto before = mod().CVWert;
        press(*c.button);
        EXPECT_TRUE(accesses().empty()) << c.what;
        EXPECT_TRUE(mod().CVWert == before) << c.what;
        EXPECT_TRUE(env.boxes->boxes.empty()) << c.what;
    }
}

// ---- manufacturer data ---------------------------------------------------------------------------------

TEST_F(DccProg, HerstellungsdatenShowsArticleSerialAndBuildTime) {
    // Article 1 2 3, serial 0x01020304, built 2000-01-01 plus 0x12345678 seconds.
    const int values[] = {9, 3, 2, 1, 0x04, 0x03, 0x02, 0x01, 0x78, 0x56, 0x34, 0x12};
    // CVs 261 to 272. The serial and the time are stored low byte first, in CV 265 to 268 and CV
    // 269 to 272.
    for (int i = 0; i < 12; ++i) tester().setCv(261 + i, static_cast<std::uint8_t>(values[i]));
    press(*win().ReadRCData);
    std::vector<int> want;
    for (int i = 0; i < 12; ++i) want.push_back(261 + i);
    EXPECT_EQ(cvsOf(accesses()), want);
    const QString when = QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC)
                             .addSecs(0x12345678)
                             .toString("dd.MM.yyyy HH:mm:ss");
    // The article bytes are shown as 123, starting with CV 264's byte. The serial bytes 04 03 02
    // 01 make 0x01020304 = 16909060.
    EXPECT_EQ(win().ReadRCDataLabel->Caption(), "123 / 16909060 / " + when);
    EXPECT_EQ(when, "04.09.2009 22:51:36");
    EXPECT_EQ(win().DCCProgStat->Caption(), " Lesevorgang beendet ");
    // Each of the 12 CVs read also gets a list entry.
    EXPECT_EQ(listEntries().size(), 12);
}

// ---- close and reopen ----------------------------------------------------------------------------------

TEST_F(DccProg, ClosingHidesAndReopeningKeepsEverything) {
    tester().setCv(1, 3);
    tester().setCv(29, 6);
    win().CVAdrTxt->setText("29");
    press(*win().RDCVBut);
    win().CVAdrTxt->setText("1");
    press(*win().RDCVBut);
    // The close request may return false and still hide the window; the test accepts either
    // result, as long as the window ends up hidden.
    EXPECT_TRUE(win().closeRequest() == false || !win().isVisible());
    EXPECT_FALSE(win().isVisible());
    EXPECT_TRUE(mw().Enabled());
    EXPECT_EQ(plat::Form::activeForm(), &mw());
    // A marker that survives only if reopening skips the window's setup.
    mod().Hersteller[85] = "geändert";  // a second initialisation would read the file again
    mw().ProgAltMenu->trigger();
    EXPECT_TRUE(win().isVisible());
    EXPECT_FALSE(mw().Enabled());
    // The list, the boxes and CV29's bits stay as they were before closing.
    EXPECT_EQ(listEntries(), (QStringList{"CV   1 =   3", "CV  29 =   6"}));
    EXPECT_EQ(win().CVTxt->at(1).Text(), "3");
    EXPECT_EQ(win().CV29Bit->at(2).Value(), plat::vbChecked);
    EXPECT_EQ(mod().Hersteller[85], "geändert");
    EXPECT_EQ(win().Caption(), "DCC Programmierung");
    // "Beenden" closes as the close box does.
    win().EndeMenu->trigger();
    EXPECT_FALSE(win().isVisible());
    EXPECT_TRUE(mw().Enabled());
}

TEST_F(DccProg, NeuerDecoderForgetsEveryValue) {
    mod().CVWert[3] = 9;
    // A loaded file name that Neuer Decoder must clear as well.
    mod().CVFile = "x.CV";
    win().NeuDecMenu->trigger();
    EXPECT_EQ(mod().CVWert[3], DCC_Prog_Modul::NoValue);
    EXPECT_TRUE(mod().CVFile.isEmpty());
    EXPECT_EQ(win().CVListe->ListCount(), 0);
    EXPECT_EQ(win().Caption(), "DCC Programmierung");
}

// ---- while a transfer runs -----------------------------------------------------------------------------

TEST_F(DccProg, WhileATransferRunsNothingElseStartsOrChanges) {
    setStandardCvs({{1, 3}, {2, 4}});
    // CV 40 gets a value and an entry before the transfer, so the test can see whether anything
    // during the transfer touches it.
    mod().CVWert[40] = 12;
    mod().show_cv_list();
    bool checked = false;
    // The hook fires once the read reaches the second access. The checked flag makes it act only
    // once. Inside it, every action must be ignored: Herstellungsdaten, Neuer Decoder, a list
    // click, closing, Beenden, activating the window and reopening it.
    env.tester.addHook({Family::ProgRead, -1, -1, 2}, [&](const sim::LogEntry&) {
        if (checked) return;
        checked = true;
        auto& w = win();
        press(*w.ReadRCData);
        w.NeuDecMenu->trigger();
        w.CVListe->setListIndex(0);
        EXPECT_FALSE(w.closeRequest());
        w.EndeMenu->trigger();
        // Form_Activate lays the table out again, but while a transfer runs it must not enable the
        // buttons.
        w.Form_Activate();
        EXPECT_FALSE(w.DecRdCVBut->Enabled()) << "an activation does not free the buttons";
        EXPECT_TRUE(w.Cancel->Enabled());
        mw().ProgAltMenu->trigger();
    });
    press(*win().DecRdCVBut);
    EXPECT_TRUE(checked);
    EXPECT_EQ(cvsOf(accesses()), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 17, 18, 29}));
    EXPECT_TRUE(win().isVisible());
    // The ignored Neuer Decoder would have forgotten this value.
    EXPECT_EQ(mod().CVWert[40], 12);
    EXPECT_NE(win().CVAdrTxt->Text(), "40");
    EXPECT_TRUE(env.boxes->boxes.empty());
    EXPECT_TRUE(transferButtonsEnabled());
}

TEST_F(DccProg, F1AndHilfeOpenTheHelp) {
    win().HilfeMenu->trigger();
    EXPECT_TRUE(prg().frmHelp().isVisible());
    // The help anchor is read from the main window.
    EXPECT_EQ(mw().HelpAnker, "#dcc");
    prg().frmHelp().Hide();
    // Clearing the anchor shows that F1 sets it again on its own.
    mw().HelpAnker.clear();
    win().CVAdrTxt->SetFocus();
    testsupport::sendF1(*win().CVAdrTxt);
    EXPECT_TRUE(prg().frmHelp().isVisible());
    EXPECT_EQ(mw().HelpAnker, "#dcc") << "a control without a topic of its own opens its window's page";
}

}  // namespace
