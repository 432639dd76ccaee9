// The extended function-mapping window: fill and apply over the whole mapping block, the feature groups
// of its output boxes, its captions, and its opening and closing from the CV editor.
#include "update/test_update_support.h"
#include "support/Input.h"

#include "app/Start.h"
#include "cveditor/FunktionmappingWin.h"

#include <QApplication>
#include <QTabBar>

#include <random>

using namespace updtest;

namespace {

enum class Arr { Fon, Foff, Ausgang, FROpt, FahrOpt };

class Mapping : public UpdateTest {
public:
    void SetUp() override {
        UpdateTest::SetUp();
        ASSERT_TRUE(upd().clear_lastupdate());
        prg().Start().Init_FktBitMaske();  // as the start-up does
        prg().MainWin().Show();
    }
    void TearDown() override {
        if (QWidget* w = QApplication::focusWidget()) w->clearFocus();
    }
    FunktionmappingWin& win() { return prg().FunktionmappingWin(); }
    CVWin& cv() { return prg().CVWin(); }
    Formular& form() { return prg().Formular(); }
    Decoder& dec() { return prg().Decoder(); }
    int mapBlock() const { return env.tester.cvBlockNumber() + 2; }

    // The CV editor opened and loaded on the tester's decoder.
    void openEditor() {
        tester().loadProfile(sim::Profile::Default);
        prg().MainWin().MV2Menu->trigger();
        ASSERT_TRUE(cv().DatenGeladen);
        tester().clearLog();
        env.boxes->boxes.clear();
    }
    // Every check box and option of row r that is set, as "Fon 3", "Ausgang 17", "FROpt 2".
    QStringList setInRow(int r) {
        QStringList s;
        for (int n = 0; n < 45; ++n) {
            if (win().Fon->at(r * 45 + n).Value()) s << QString("Fon %1").arg(n);
            if (win().Foff->at(r * 45 + n).Value()) s << QString("Foff %1").arg(n);
        }
        for (int k = 0; k < 32; ++k)
            if (win().Ausgang->at(r * 32 + k).Value()) s << QString("Ausgang %1").arg(k);
        for (int j = 0; j < 3; ++j)
            if (win().FROpt->at(3 * r + j).Value()) s << QString("FROpt %1").arg(j);
        for (int j = 0; j < 3; ++j)
            if (win().FahrOpt->at(3 * r + j).Value()) s << QString("FahrOpt %1").arg(j);
        return s;
    }
};

// ---- fill and apply ------------------------------------------------------------------------------------------

// The row layout as the decoder keeps it: entry +m, bit b is shown by exactly one control.
TEST_F(Mapping, EachBitOfARowShowsInItsControlAndComesBack) {
    struct Case {
        const char* what;
        int m, bit;
        Arr arr;
        int pos;  // n, k or the option within the row
    } cases[] = {
        {"F0 an", 1, 4, Arr::Fon, 0},        {"F1 an", 1, 0, Arr::Fon, 1},
        {"F4 an", 1, 3, Arr::Fon, 4},        {"F5 an", 2, 0, Arr::Fon, 5},
        {"F12 an", 2, 7, Arr::Fon, 12},      {"F13 an", 3, 0, Arr::Fon, 13},
        {"F28 an", 4, 7, Arr::Fon, 28},      {"F37 an", 6, 0, Arr::Fon, 37},
        {"F44 an", 6, 7, Arr::Fon, 44},      {"F0 aus", 7, 4, Arr::Foff, 0},
        {"F3 aus", 7, 2, Arr::Foff, 3},      {"F5 aus", 8, 0, Arr::Foff, 5},
        {"F29 aus", 11, 0, Arr::Foff, 29},   {"F44 aus", 12, 7, Arr::Foff, 44},
        {"A1", 13, 0, Arr::Ausgang, 0},      {"A8", 13, 7, Arr::Ausgang, 7},
        {"A0 vorne", 14, 0, Arr::Ausgang, 8}, {"A0 hinten", 14, 1, Arr::Ausgang, 9},
        {"SUSI CLK", 14, 2, Arr::Ausgang, 10}, {"SUSI DATA", 14, 3, Arr::Ausgang, 11},
        {"ABV", 14, 4, Arr::Ausgang, 12},    {"ABV3", 14, 6, Arr::Ausgang, 14},
        {"Rangiergang", 14, 7, Arr::Ausgang, 15}, {"PWM A0", 15, 0, Arr::Ausgang, 16},
        {"PWM A7", 15, 7, Arr::Ausgang, 23}, {"CROSS-Bit", 16, 0, Arr::Ausgang, 24},
        {"sf22", 16, 1, Arr::Ausgang, 25},   {"sf25", 16, 4, Arr::Ausgang, 28},
        {"sf28", 16, 7, Arr::Ausgang, 31},   {"vorwärts", 1, 7, Arr::FROpt, 1},
        {"rückwärts", 7, 7, Arr::FROpt, 0},  {"fährt", 1, 6, Arr::FahrOpt, 1},
        {"steht", 7, 6, Arr::FahrOpt, 2},
    };
    const char* names[] = {"Fon", "Foff", "Ausgang", "FROpt", "FahrOpt"};
    for (const int r : {0, 13, 31}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(QString("row %1, %2").arg(r).arg(c.what).toStdString());
            BlockArray block{};
            block[r * 16 + c.m] = 1 << c.bit;
            win().FktMapping_anzeigen(block, 0);
            QStringList want{QString("%1 %2").arg(names[int(c.arr)]).arg(c.pos)};
            if (c.arr != Arr::FROpt) want << "FROpt 2";       // "beliebig"
            if (c.arr != Arr::FahrOpt) want << "FahrOpt 0";   // "beliebig"
            QStringList got = setInRow(r);
            got.sort();
            want.sort();
            EXPECT_EQ(got, want);
            if (r > 0) {
                EXPECT_EQ(setInRow(r - 1), (QStringList{"FROpt 2", "FahrOpt 0"})) << "the row before is empty";
            }
            BlockArray back{};
            back.fill(77);
            int cv159 = 77;
            win().FktMapping_uebernehmen(back, cv159);
            EXPECT_EQ(back, block);
            EXPECT_EQ(cv159, 0);
        }
    }
}

TEST_F(Mapping, EveryRepresentedBitComesBackAndTheOthersBecomeZero) {
    std::mt19937 rnd(19);
    BlockArray block{};
    for (int e = 0; e <= 512; ++e) block[e] = static_cast<int>(rnd() % 256);
    win().FktMapping_anzeigen(block, 0xFF);
    BlockArray back{};
    int cv159 = 0;
    win().FktMapping_uebernehmen(back, cv159);

    BlockArray want = block;
    want[0] = 0;
    for (int r = 0; r < 32; ++r) {
        int& plus1 = want[r * 16 + 1];
        int& plus7 = want[r * 16 + 7];
        plus1 &= ~0x20;  // bit 5 is not used
        plus7 &= ~0x20;
        // Both directions or both driving bits: the must-be-on entry wins.
        if (plus1 & 0x80) plus7 &= ~0x80;
        if (plus1 & 0x40) plus7 &= ~0x40;
    }
    for (int e = 0; e <= 512; ++e) ASSERT_EQ(back[e], want[e]) << "entry " << e;
    EXPECT_EQ(cv159, 0x7F) << "bit 7 of CV159 has no box";

    // Both direction and both driving bits shown as "vorwärts" and "fährt".
    BlockArray both{};
    both[5 * 16 + 1] = 0xC0;
    both[5 * 16 + 7] = 0xC0;
    win().FktMapping_anzeigen(both, 0);
    EXPECT_TRUE(win().FROpt->at(3 * 5 + 1).Value());
    EXPECT_TRUE(win().FahrOpt->at(3 * 5 + 1).Value());
    win().FktMapping_uebernehmen(back, cv159);
    EXPECT_EQ(back[5 * 16 + 1], 0xC0);
    EXPECT_EQ(back[5 * 16 + 7], 0);
}

TEST_F(Mapping, Cv159BitsAreTheSusiBoxes) {
    for (int j = 0; j <= 6; ++j) {
        SCOPED_TRACE(j);
        win().FktMapping_anzeigen(BlockArray{}, 1 << j);
        for (int i = 0; i <= 6; ++i) EXPECT_EQ(win().CV159_Bit_Chk->at(i).Value(), i == j ? 1 : 0);
        EXPECT_EQ(win().LabelAusgang->at(1024 + j).Caption(), QString("sf%1").arg(22 + j));
        BlockArray back{};
        int cv159 = 0;
        win().FktMapping_uebernehmen(back, cv159);
        EXPECT_EQ(cv159, 1 << j);
    }
}

TEST_F(Mapping, CaptionsFollowTheDecoderType) {
    const QString stecker = "SUSI Stecker:" + QString(13, ' ');
    struct Case {
        bool g, susi;
        QString heading, clk, data, sf25;
    } cases[] = {
        {true, true, "", "A9", "A10", "sf25/A11"},
        {true, false, "", "A9", "A10", "sf25/A11"},
        {false, true, stecker, "CLK(A4)", "DATA(A3)", "sf25"},
        {false, false, stecker, "SUSI CLK", "SUSI DATA", "sf25"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clk.toStdString());
        dec().DecFlagG = c.g;
        dec().DecFlagSusi = c.susi;
        win().FktMapping_anzeigen(BlockArray{}, 0);
        for (int r = 0; r < 32; ++r) {
            ASSERT_EQ(win().FM_SUSILabel->at(r).Caption(), c.heading) << r;
            ASSERT_EQ(win().FM_SUSICLKLabel->at(r).Caption(), c.clk) << r;
            ASSERT_EQ(win().FM_SUSIDATALabel->at(r).Caption(), c.data) << r;
            ASSERT_EQ(win().FM_SF25_Label->at(r).Caption(), c.sf25) << r;
        }
    }
    EXPECT_EQ(stecker.size(), 26);
    EXPECT_EQ(win().LabelAusgang->at(31 * 32 + 15).Caption(), "Rangiergang");
    EXPECT_EQ(win().LabelAusgang->at(8).Caption(), "A0 vorne");
    EXPECT_EQ(win().LabelAusgang->at(16).Caption(), "A0");
    EXPECT_EQ(win().SSTab1->Tabs(), 32);
    EXPECT_EQ(win().SSTab1->TabCaption(31), "32");
}

// ---- feature groups --------------------------------------------------------------------------------------------

TEST_F(Mapping, FeatureGroupsHideTheOutputColumnsInEveryRow) {
    struct Case {
        bool fm1, fm2, fm3;
        std::vector<int> hidden;
    } cases[] = {
        {true, false, false, {4, 5, 6, 7, 21, 22, 23}},
        {false, false, false, {}},
        {false, true, false, {2, 3, 6, 7, 19, 20, 23}},
        {false, false, true, {4, 5, 7, 21, 22}},
        {true, false, true, {4, 5, 6, 7, 21, 22, 23}},
        {false, true, true, {2, 3, 4, 5, 6, 7, 19, 20, 21, 22, 23}},
        {true, true, true, {2, 3, 4, 5, 6, 7, 19, 20, 21, 22, 23}},
        {false, false, false, {}},  // a type read after another inherits nothing
    };
    openEditor();
    for (const auto& c : cases) {
        SCOPED_TRACE(QString("%1%2%3").arg(c.fm1).arg(c.fm2).arg(c.fm3).toStdString());
        dec().DecFlagFm1 = c.fm1;
        dec().DecFlagFm2 = c.fm2;
        dec().DecFlagFm3 = c.fm3;
        cv().ErwFctMappBut->Click();
        ASSERT_TRUE(win().isVisible());
        for (int r = 0; r < 32; ++r)
            for (int k = 0; k < 32; ++k) {
                const bool hidden = std::find(c.hidden.begin(), c.hidden.end(), k) != c.hidden.end();
                ASSERT_EQ(win().Ausgang->at(r * 32 + k).Visible(), !hidden) << "row " << r << ", bit " << k;
                if (k != 10 && k != 11 && k != 28) {
                    ASSERT_TRUE(win().LabelAusgang->at(r * 32 + k).Visible()) << "captions stay";
                }
            }
        win().beenden();
    }
    // Once the window exists, the editor's own group switches reach it too.
    form().Fm2_Sichtbar(false);
    EXPECT_FALSE(win().Ausgang->at(31 * 32 + 19).Visible());
    EXPECT_TRUE(win().Ausgang->at(31 * 32 + 21).Visible());
}

TEST_F(Mapping, HiddenBoxesKeepTheirBits) {
    openEditor();
    for (int r = 0; r < 32; ++r) form().CVImageHigh[r * 16 + 13] = 0xF0;  // A5..A8
    form().CVImageHigh[3 * 16 + 15] = 0xE0;                               // PWM of A5..A7
    dec().DecFlagFm1 = true;
    cv().ErwFctMappBut->Click();
    EXPECT_FALSE(win().Ausgang->at(7).Visible());
    EXPECT_TRUE(win().Ausgang->at(7).Value());
    win().closeRequest();
    for (int r = 0; r < 32; ++r) ASSERT_EQ(form().CVImageHigh[r * 16 + 13], 0xF0) << r;
    EXPECT_EQ(form().CVImageHigh[3 * 16 + 15], 0xE0);
}

// ---- opening and closing ---------------------------------------------------------------------------------------

TEST_F(Mapping, OpenEditCloseReopenAndWriteBack) {
    openEditor();
    form().FktMapGeaendert = false;
    form().FktMapGeladen = false;
    form().CVImageHigh.fill(0);
    form().CVImageHigh[2 * 16 + 1] = 0x10;  // row 2: F0 must be on
    form().CVImage[159] = 0x80;

    // Without data the button does nothing.
    cv().DatenGeladen = false;
    cv().ErwFctMappBut->Click();
    EXPECT_FALSE(prg().hasFunktionmappingWin() && win().isVisible());
    cv().DatenGeladen = true;

    cv().ErwFctMappBut->Click();
    ASSERT_TRUE(win().isVisible());
    EXPECT_EQ(win().Caption(), "Funktionmapping");
    EXPECT_FALSE(cv().Enabled());
    EXPECT_TRUE(form().FktMapGeladen);
    EXPECT_TRUE(win().Fon->at(2 * 45).Value());

    // The user ticks A3 of row 5 on its tab; a later activation keeps the edit.
    testsupport::pickTab(*win().SSTab1, 5);
    EXPECT_EQ(win().SSTab1->Tab(), 5);
    testsupport::click(win().Ausgang->at(5 * 32 + 2).innerWidget(), QPoint(5, 5));
    EXPECT_TRUE(win().Ausgang->at(5 * 32 + 2).Value());
    win().Form_Activate();
    EXPECT_TRUE(win().Ausgang->at(5 * 32 + 2).Value());

    EXPECT_TRUE(win().closeRequest());
    EXPECT_FALSE(win().isVisible());
    EXPECT_TRUE(cv().Enabled());
    EXPECT_EQ(plat::Form::activeForm(), &cv());
    EXPECT_TRUE(form().FktMapGeaendert);
    EXPECT_FALSE(form().FktMapGeladen);
    EXPECT_EQ(form().CVImageHigh[5 * 16 + 13], 0x04);
    EXPECT_EQ(form().CVImageHigh[2 * 16 + 1], 0x10);
    EXPECT_EQ(form().CVImage[159], 0);

    // The closing ran once for this opening: a further close event applies nothing again.
    form().CVImageHigh[5 * 16 + 13] = 0;
    win().beenden();
    int cancel = 0;
    win().Form_Unload(cancel);
    EXPECT_EQ(cancel, 0);
    EXPECT_EQ(form().CVImageHigh[5 * 16 + 13], 0);

    // The next opening refills from the block.
    form().CVImageHigh[5 * 16 + 13] = 0x08;
    cv().ErwFctMappBut->Click();
    EXPECT_FALSE(win().Ausgang->at(5 * 32 + 2).Value());
    EXPECT_TRUE(win().Ausgang->at(5 * 32 + 3).Value());
    win().beenden();

    // The next write-back sends the mapping block as applied.
    cv().ZumDecMenu->trigger();
    const int cvb = tester().cvBlockNumber();
    EXPECT_EQ(tester().blockWrites(), (std::vector<int>{cvb, mapBlock()}));
    const auto b = tester().block(mapBlock());
    EXPECT_EQ(b[5 * 16 + 12], 0x08);
    EXPECT_EQ(b[2 * 16], 0x10);
}

TEST_F(Mapping, ClosingWithoutEditsStillMarksTheBlockChanged) {
    openEditor();
    form().FktMapGeaendert = false;
    const BlockArray before = form().CVImageHigh;
    cv().ErwFctMappBut->Click();
    win().beenden();
    EXPECT_TRUE(form().FktMapGeaendert);
    // The tester's block holds only bits the window shows, so nothing changes.
    BlockArray want = before;
    for (int r = 0; r < 32; ++r) {
        want[r * 16 + 1] &= ~0x20;
        want[r * 16 + 7] &= ~0x20;
        if (want[r * 16 + 1] & 0x80) want[r * 16 + 7] &= ~0x80;
        if (want[r * 16 + 1] & 0x40) want[r * 16 + 7] &= ~0x40;
    }
    want[0] = 0;
    EXPECT_EQ(form().CVImageHigh, want);
}

TEST_F(Mapping, F1OpensTheHelp) {
    openEditor();
    cv().ErwFctMappBut->Click();
    win().Fon->at(0).SetFocus();
    prg().MainWin().HelpAnker.clear();
    testsupport::sendF1(win().Fon->at(0));
    EXPECT_EQ(prg().MainWin().HelpAnker, "#fktmapping_erw") << "the check boxes belong to the window's page";
    win().beenden();
}

// ---- pages made when first shown ---------------------------------------------------------------------------

// Function n's must-be-on bit of a row, as the decoder keeps it: F0 is bit 4 of +1, F1..F4 bits 0..3 of +1,
// F5 on eight to an entry from +2; must-be-off six entries further on.
std::pair<int, int> fnBit(int n) { return n == 0 ? std::pair{1, 4} : n <= 4 ? std::pair{1, n - 1} : std::pair{2 + (n - 5) / 8, (n - 5) % 8}; }

// A mapping block whose row r has one function on, one off, one output, and a direction and driving
// choice of its own; `want` is the row's controls that show it.
BlockArray distinctRows(std::array<QStringList, 32>& want) {
    BlockArray b{};
    for (int r = 0; r < 32; ++r) {
        const int on = r % 45, off = (r * 7 + 3) % 45, out = r, dir = r % 3, drive = (r + 1) % 3;
        b[r * 16 + fnBit(on).first] |= 1 << fnBit(on).second;
        b[r * 16 + fnBit(off).first + 6] |= 1 << fnBit(off).second;
        b[r * 16 + 13 + out / 8] |= 1 << (out % 8);
        if (dir == 1) b[r * 16 + 1] |= 0x80;  // vorwärts
        if (dir == 0) b[r * 16 + 7] |= 0x80;  // rückwärts
        if (drive == 1) b[r * 16 + 1] |= 0x40;  // fährt
        if (drive == 2) b[r * 16 + 7] |= 0x40;  // steht
        want[r] = QStringList{QString("Fon %1").arg(on), QString("Foff %1").arg(off), QString("Ausgang %1").arg(out),
                              QString("FROpt %1").arg(dir), QString("FahrOpt %1").arg(drive)};
        want[r].sort();
    }
    return b;
}

// The block as the window gives it back: only the bits it shows.
BlockArray applied(BlockArray b) {
    b[0] = 0;
    for (int r = 0; r < 32; ++r) {
        int& plus1 = b[r * 16 + 1];
        int& plus7 = b[r * 16 + 7];
        plus1 &= ~0x20;
        plus7 &= ~0x20;
        if (plus1 & 0x80) plus7 &= ~0x80;
        if (plus1 & 0x40) plus7 &= ~0x40;
    }
    return b;
}

// The user goes through all 32 tabs once with the arrow key: each page, made when its tab first shows,
// shows its row of the block, on screen.
TEST_F(Mapping, EveryTabShowsItsRowOfTheBlockWhenFirstShown) {
    openEditor();
    std::array<QStringList, 32> want;
    form().CVImageHigh = distinctRows(want);
    cv().ErwFctMappBut->Click();
    ASSERT_TRUE(win().isVisible());
    QWidget* bar = win().SSTab1->innerWidget()->findChild<QTabBar*>();
    ASSERT_NE(bar, nullptr);
    for (int r = 0; r < 32; ++r) {
        SCOPED_TRACE(r);
        if (r > 0) testsupport::key(bar, Qt::Key_Right);
        ASSERT_EQ(win().SSTab1->Tab(), r);
        for (int n : {0, 44}) {
            const plat::CheckBox& box = win().Fon->at(r * 45 + n);
            EXPECT_TRUE(box.isVisible() && box.width() > 0) << "the page's boxes are on screen";
        }
        QStringList got = setInRow(r);
        got.sort();
        EXPECT_EQ(got, want[r]);
    }
    // An edit on the last tab and the close: every row comes back, the edit with it.
    testsupport::click(win().Ausgang->at(31 * 32 + 2).innerWidget(), QPoint(5, 5));
    win().closeRequest();
    BlockArray expected = distinctRows(want);
    expected[31 * 16 + 13] |= 0x04;
    EXPECT_EQ(form().CVImageHigh, expected);
}

// Applying after only some tabs were shown gives the block that a window with every page made gives:
// the pages not shown keep their rows in the window's data, across a refill too, and the write-back
// sends that block.
TEST_F(Mapping, ApplyingAfterSomeTabsGivesTheBlockOfAllPages) {
    openEditor();
    std::mt19937 rnd(7);
    BlockArray block{};
    for (int e = 1; e <= 512; ++e) block[e] = static_cast<int>(rnd() % 256);
    form().CVImageHigh = block;
    form().CVImage[159] = 0x15;
    cv().ErwFctMappBut->Click();
    testsupport::pickTab(*win().SSTab1, 3);
    testsupport::click(win().Foff->at(3 * 45 + 10).innerWidget(), QPoint(5, 5));  // toggles F10 aus of row 3
    testsupport::pickTab(*win().SSTab1, 6);
    win().closeRequest();
    BlockArray want = applied(block);
    want[3 * 16 + fnBit(10).first + 6] ^= 1 << fnBit(10).second;
    EXPECT_EQ(form().CVImageHigh, want);
    EXPECT_EQ(form().CVImage[159], 0x15);

    // The next opening refills from the block: a page made before and one made now both show it.
    std::array<QStringList, 32> rows;
    form().CVImageHigh = distinctRows(rows);
    cv().ErwFctMappBut->Click();
    testsupport::pickTab(*win().SSTab1, 3);
    QStringList got = setInRow(3);
    got.sort();
    EXPECT_EQ(got, rows[3]);
    testsupport::pickTab(*win().SSTab1, 8);
    got = setInRow(8);
    got.sort();
    EXPECT_EQ(got, rows[8]);
    win().closeRequest();
    EXPECT_EQ(form().CVImageHigh, distinctRows(rows));

    cv().ZumDecMenu->trigger();
    const auto b = tester().block(mapBlock());
    for (int e = 1; e <= 512; ++e) ASSERT_EQ(b[e - 1], form().CVImageHigh[e]) << "entry " << e;
}

}  // namespace
