// Filling the CV editor's pages from a CV image: text boxes, bits, derived values, combo rules, grouped
// options, the simple mapping grid and the layout by decoder type.
#include "cveditor/EditorFixture.h"
#include "support/Input.h"
#include "support/ProgramFixture.h"

#include "app/Program.h"
#include "cveditor/CVWin.h"
#include "cveditor/Formular.h"
#include "update/Decoder.h"

#include <QApplication>

#include <functional>

namespace {

struct Flags {
    bool g = false, noDrive = false, analog = true, bit1 = true, k64 = true;
    int bit5 = 1;
    bool fm1 = false, fm2 = false, fm3 = false;
};

class Fill : public testsupport::ProgramTest {
public:
    CVWin& win() { return prg().CVWin(); }
    BlockArray image{};
    void flags(const Flags& f) {
        auto& d = prg().Decoder();
        d.DecFlagG = f.g;
        d.DecFlagNoDrive = f.noDrive;
        d.DecFlagAnalog = f.analog;
        d.DecFlagCV12Bit1 = f.bit1;
        d.DecFlagCV12Bit5 = f.bit5;
        d.DecFlag64k = f.k64;
        d.DecFlagFm1 = f.fm1;
        d.DecFlagFm2 = f.fm2;
        d.DecFlagFm3 = f.fm3;
    }
    void fill() { win().cv_to_cvwin(image); }
    // On screen, for real clicks; shown without reading a decoder.
    void showOn(int page) {
        prg().Formular().CVWinGeladen = true;
        win().Show();
        win().CVTab->setTab(page);
        QApplication::processEvents();
    }
    plat::CheckBox& chk(const QString& name, int i = -1) { return win().ctl<plat::CheckBox>(name, i); }
    plat::OptionButton& opt(const QString& name, int i) { return win().ctl<plat::OptionButton>(name, i); }
    plat::ComboBox& combo(const QString& name) { return win().ctl<plat::ComboBox>(name); }
    plat::Control& any(const QString& name, int i = -1) {
        plat::Control* c = win().controls().find(name, i);
        EXPECT_NE(c, nullptr) << name.toStdString() << "(" << i << ")";
        return c ? *c : win().ctl<plat::Label>("no such control");
    }
    // The ticks of grid row `row`, column 0 first.
    QString rowTicks(int row) {
        QString s;
        for (int k = 0; k <= 10; ++k) s += win().gridBox(row, k).Value() ? '1' : '0';
        return s;
    }
    QString rowEnables(int row) {
        QString s;
        for (int k = 0; k <= 10; ++k) s += win().gridBox(row, k).Enabled() ? 'E' : '-';
        return s;
    }
    int markerLeft(int row) {
        return row <= 38 ? win().BitDefShape100->at(row - 33).Left() : win().BitDefShape101->at(row - 39).Left();
    }
};

// The erased image the identification menu fills the editor with.
TEST_F(Fill, AnAllZeroImageShowsTheStartingState) {
    flags({});
    fill();
    auto& w = win();
    for (int cv : {1, 2, 3, 11, 15, 16, 19, 47, 66, 95, 115, 123, 131, 157, 165, 190, 202})
        EXPECT_EQ(w.CV_Txt(cv).Text(), "0") << cv;
    EXPECT_EQ(w.CV_Txt(17).Text(), "-");
    EXPECT_EQ(w.CV_Txt(141).Text(), "0");
    EXPECT_EQ(w.DecSperreChk->Value(), 1);
    EXPECT_TRUE(w.CV_Txt(15).Enabled());
    EXPECT_TRUE(w.CV_Txt(16).Enabled());
    for (const char* pair : {"CV27_Bit7_Opt", "CV29_Bit1_Opt", "CV29_Bit2_Opt", "CV51_Bit1_Opt", "CV102_Bit3_Opt"}) {
        EXPECT_TRUE(opt(pair, 0).Value()) << pair;
        EXPECT_FALSE(opt(pair, 1).Value()) << pair;
    }
    EXPECT_TRUE(w.CV102_Bit01_Opt->at(0).Value());
    for (int b = 0; b <= 2; ++b) EXPECT_EQ(w.CV30_Bit_Shape->at(b).FillColor(), 0x808080);
    EXPECT_EQ(w.CV148Combo->ListIndex(), 1);
    EXPECT_EQ(w.CV148Combo->List(1), "F0");
    EXPECT_EQ(w.CV149Combo->ListIndex(), 1);
    for (plat::ComboBox* c : w.CV17xCombo) EXPECT_EQ(c->Text(), "-");
    EXPECT_EQ(w.FeuerRythCombo->ListIndex(), 0);
    EXPECT_EQ(w.FeuerRythCombo->Text(), "Rythm. 0");
    EXPECT_EQ(w.FeuerHellCombo->Text(), "Helligk. 0");
    for (plat::CheckBox* c : {w.ZugseitigeBel_Chk, w.Rauch_Chk, w.Rangiertango_Chk}) EXPECT_EQ(c->Value(), 0);
    for (plat::ComboBox* c : {w.BelVorneCombo, w.BelHintenCombo, w.FktvorneCombo, w.FkthintenCombo,
                              w.AusgangRauchCombo, w.AnfahrRauchCombo})
        EXPECT_FALSE(c->Enabled()) << c->objectName().toStdString();
    for (int n : {131, 132, 133, 134, 135, 136, 137}) EXPECT_FALSE(w.CV_Txt(n).Enabled()) << n;
    for (int row = 33; row <= 46; ++row) {
        EXPECT_EQ(rowTicks(row), "00000000000") << row;
        EXPECT_EQ(markerLeft(row), 2280) << row;
    }
    EXPECT_TRUE(w.CV96_opt->at(0).Value());
    EXPECT_FALSE(w.CV96_opt->at(1).Value());
}

// One bit per step, from the pages' lists: set alone it ticks its box (or selects option 1), cleared it
// unticks it (or selects option 0).
TEST_F(Fill, EachBitLandsInItsControl) {
    struct Case {
        const char* control;
        int index;  // -1: single control; for a pair, the pair (index ignored)
        int cv, bit;
        bool pair = false;
    } cases[] = {
        {"CV12_Bit_Chk", 3, 12, 3},        {"CV100_Bit_Chk", 5, 100, 5},     {"CV143_Bit_Chk", 2, 143, 2},
        {"CV14_Bit_Chk", 6, 14, 6},        {"CV14_Bit_Chk", 0, 14, 0},       {"CV27_Bit_Chk", 4, 27, 4},
        {"CV27_Bit7_Opt", 0, 27, 7, true}, {"CV113_Bit_Chk", 1, 113, 1},     {"CV114_Bit_Chk", 7, 114, 7},
        {"CV129_Bit_Chk", 3, 129, 3},      {"CV13_Bit_Chk", 7, 13, 7},       {"CV50_Bit_Chk", 6, 50, 6},
        {"CV109_Bit_Chk", 0, 109, 0},      {"CV110_Bit_Chk", 5, 110, 5},     {"CV179_Bit_Chk", 2, 179, 2},
        {"CV181_Bit_Chk", 7, 181, 7},      {"CV183_Bit_Chk", 1, 183, 1},     {"CV188_Bit_Chk", 4, 188, 4},
        {"CV186_Bit_Chk", 3, 186, 3},      {"CV28_Bit_Chk", 7, 28, 7},       {"CV29_Bit_Chk", 0, 29, 0},
        {"CV29_Bit1_Opt", 0, 29, 1, true}, {"CV29_Bit2_Opt", 0, 29, 2, true}, {"CV29_Bit_Chk", 3, 29, 3},
        {"CV29_Bit_Chk", 4, 29, 4},        {"CV29_Bit_Chk", 5, 29, 5},       {"CV51_Bit_Chk", 0, 51, 0},
        {"CV51_Bit1_Opt", 0, 51, 1, true}, {"CV51_Bit_Chk", 4, 51, 4},       {"CV102_Bit_Chk", 2, 102, 2},
        {"CV102_Bit3_Opt", 0, 102, 3, true}, {"CV102_Bit_Chk", 4, 102, 4},   {"CV166_Bit_Chk", 6, 166, 6},
        {"CV166_Bit_Chk", 0, 166, 0},      {"CV182_Bit7_Chk", -1, 182, 7},   {"CV17x_Bit7_Chk", 3, 173, 7},
    };
    flags({});
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.control) + " " + std::to_string(c.index));
        for (int on : {1, 0}) {
            image = {};
            image[c.cv] = on << c.bit;
            fill();
            if (c.pair) {
                EXPECT_EQ(opt(c.control, 1).Value(), on == 1);
                EXPECT_EQ(opt(c.control, 0).Value(), on == 0);
            } else {
                EXPECT_EQ(chk(c.control, c.index).Value(), on);
            }
        }
    }
}

TEST_F(Fill, DerivedValues) {
    struct Case {
        std::vector<std::pair<int, int>> cvs;
        std::function<void(Fill&)> check;
    } cases[] = {
        {{{17, 192}, {18, 0}}, [](Fill& t) { EXPECT_EQ(t.win().CV_Txt(17).Text(), "0"); }},
        {{{17, 255}, {18, 255}}, [](Fill& t) { EXPECT_EQ(t.win().CV_Txt(17).Text(), "16383"); }},
        {{{17, 191}, {18, 77}}, [](Fill& t) { EXPECT_EQ(t.win().CV_Txt(17).Text(), "-"); }},
        {{{15, 1}, {16, 1}},
         [](Fill& t) {
             EXPECT_EQ(t.win().DecSperreChk->Value(), 0);
             EXPECT_FALSE(t.win().CV_Txt(15).Enabled());
             EXPECT_FALSE(t.win().CV_Txt(16).Enabled());
         }},
        {{{15, 1}, {16, 0}},
         [](Fill& t) {
             EXPECT_EQ(t.win().DecSperreChk->Value(), 1);
             EXPECT_TRUE(t.win().CV_Txt(15).Enabled());
             EXPECT_TRUE(t.win().CV_Txt(16).Enabled());
         }},
        {{{30, 5}},
         [](Fill& t) {
             EXPECT_EQ(t.win().CV30_Bit_Shape->at(0).FillColor(), 0xFF);
             EXPECT_EQ(t.win().CV30_Bit_Shape->at(1).FillColor(), 0x808080);
             EXPECT_EQ(t.win().CV30_Bit_Shape->at(2).FillColor(), 0xFF);
             EXPECT_EQ(t.win().ErrClrChk->Value(), 0);
         }},
        {{{30, 0xF8}},
         [](Fill& t) {
             for (int b = 0; b <= 2; ++b) EXPECT_EQ(t.win().CV30_Bit_Shape->at(b).FillColor(), 0x808080);
         }},
        {{{141, 255}, {142, 100}}, [](Fill& t) { EXPECT_EQ(t.win().CV_Txt(141).Text(), "355"); }},
        {{{27, 3}},
         [](Fill& t) {
             EXPECT_FALSE(t.win().ctl<plat::OptionButton>("CV27_Bit7_Opt", 0).Enabled());
             EXPECT_FALSE(t.win().ctl<plat::OptionButton>("CV27_Bit7_Opt", 1).Enabled());
         }},
        {{{27, 1}}, [](Fill& t) { EXPECT_TRUE(t.win().ctl<plat::OptionButton>("CV27_Bit7_Opt", 1).Enabled()); }},
        // CV50 bits 4 and 5 both set: set in bit order, the later one wins.
        {{{50, 0x30}},
         [](Fill& t) {
             EXPECT_EQ(t.chk("CV50_Bit_Chk", 4).Value(), 0);
             EXPECT_EQ(t.chk("CV50_Bit_Chk", 5).Value(), 1);
         }},
    };
    flags({});
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n++);
        image = {};
        // Another state first, so that the fill has to change what it finds.
        image[17] = 200, image[30] = 7, image[27] = 3;
        fill();
        image = {};
        for (auto [cv, v] : c.cvs) image[cv] = v;
        fill();
        c.check(*this);
    }
}

// A position that a list lacks selects nothing, never a missing entry.
TEST_F(Fill, CombosPickTheirEntryOrNone) {
    struct Case {
        std::vector<std::pair<int, int>> cvs;
        const char* combo;
        int index;
        const char* text = nullptr;
        Flags f{};
    } cases[] = {
        {{{148, 28}}, "CV148Combo", 29, "F28"},
        {{{148, 29}}, "CV148Combo", 0, "-"},
        {{{149, 255}}, "CV149Combo", 0, "-"},
        {{{107, 33}, {108, 19}}, "BelVorneCombo", 1, "Ausg.2"},
        {{{107, 33}, {108, 19}}, "FktvorneCombo", 0, "F1"},
        {{{107, 33}, {108, 19}}, "BelHintenCombo", 0, "Ausg.1"},
        {{{107, 33}, {108, 19}}, "FkthintenCombo", 2, "F3"},
        {{{107, 1}, {108, 17}}, "BelVorneCombo", -1},
        {{{107, 0x81}, {108, 17}}, "BelVorneCombo", -1},   // output 8: no such entry
        {{{107, 0x1D}, {108, 17}}, "FktvorneCombo", -1},   // function 13: no such entry
        {{{130, 82}}, "AusgangRauchCombo", 1, "Ausg.2"},
        {{{130, 82}}, "AnfahrRauchCombo", 5, " 5s"},
        {{{130, 80}}, "AusgangRauchCombo", -1},
        {{{130, 80}}, "AnfahrRauchCombo", 5},
        {{{130, 0x18}}, "AusgangRauchCombo", -1},           // output 8: no such entry
        {{{182, 0xA5}}, "FeuerRythCombo", 5, "Rythm. 5"},
        {{{182, 0xA5}}, "FeuerHellCombo", 2, "Helligk. 2"},
        {{{170, 133}}, "CV170Combo", 5, "Verlauf 5"},
        {{{170, 9}}, "CV170Combo", -1},
        {{{177, 127}}, "CV177Combo", -1},
        {{{167, 28}}, "Servo1FktCombo", 28, "F28"},
        {{{168, 29}}, "Servo2FktCombo", -1},
        {{{191, 44}}, "CV191_Combo", 44, "F44", {.g = true}},
        {{{192, 45}}, "CV192_Combo", -1, nullptr, {.g = true}},
        {{{194, 0}}, "CV194_Combo", 0, "-", {.g = true}},
        {{{166, 29}}, "CV166_G_Combo", -1, nullptr, {.g = true}},
        {{{217, 3}}, "CV217_G_Combo", 3, "F3", {.g = true}},
        {{{148, -1}}, "CV148Combo", 0, "-"},
        {{{107, -16}, {108, 17}}, "BelVorneCombo", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.combo) + " " + std::to_string(c.cvs.front().second));
        flags(c.f);
        // Every combo on an entry first: the fill must clear what it does not pick.
        image = {};
        image[107] = image[108] = 0x23, image[130] = 0x23, image[170] = image[177] = 2;
        image[167] = image[168] = image[166] = 1;
        for (int n = 191; n <= 194; ++n) image[n] = 1;
        fill();
        image = {};
        for (auto [cv, v] : c.cvs) image[cv] = v;
        fill();
        EXPECT_EQ(combo(c.combo).ListIndex(), c.index);
        if (c.text) {
            EXPECT_EQ(combo(c.combo).Text(), c.text);
        }
    }
}

// Every combo is a drop-down list: typing moves the selection to an entry and never leaves free text.
TEST_F(Fill, TypingIntoAComboOnlyMovesItsSelection) {
    flags({});
    fill();
    for (const auto& e : win().controls().entries()) {
        if (auto* c = dynamic_cast<plat::ComboBox*>(e.control.data())) {
            EXPECT_EQ(c->Style(), plat::vbComboDropdownList) << c->objectName().toStdString();
        }
    }
    showOn(1);
    plat::ComboBox& c = *win().CV148Combo;
    ASSERT_EQ(c.ListIndex(), 1);
    testsupport::typeText(c, "F7");
    EXPECT_GE(c.ListIndex(), 0);
    EXPECT_EQ(c.Text(), c.List(c.ListIndex()));
    EXPECT_NE(c.ListIndex(), 1) << "typing moved the selection";
}

TEST_F(Fill, GroupedOptionsAndTheImage) {
    flags({});
    // Train-side lights: a zero on one side switches the option off and zeroes both CVs in the image.
    image[107] = 33, image[108] = 0;
    fill();
    EXPECT_EQ(image[107], 0);
    EXPECT_EQ(image[108], 0);
    EXPECT_EQ(win().ZugseitigeBel_Chk->Value(), 0);
    EXPECT_FALSE(win().BelVorneCombo->Enabled());
    image[107] = 33, image[108] = 19;
    fill();
    EXPECT_EQ(image[107], 33);
    EXPECT_EQ(win().ZugseitigeBel_Chk->Value(), 1);
    for (plat::ComboBox* c : {win().BelVorneCombo, win().BelHintenCombo, win().FktvorneCombo, win().FkthintenCombo})
        EXPECT_TRUE(c->Enabled());

    // Tango and smoke switch their boxes.
    image[135] = 3, image[130] = 17;
    fill();
    EXPECT_EQ(win().Rangiertango_Chk->Value(), 1);
    for (int n : {135, 136, 137, 131, 134}) EXPECT_TRUE(win().CV_Txt(n).Enabled()) << n;
    EXPECT_TRUE(win().AnfahrRauchCombo->Enabled());

    // CV102 = 3 and CV96 = 2 have no option: what was selected stays.
    image[102] = 2, image[96] = 1;
    fill();
    image[102] = 3, image[96] = 2;
    fill();
    EXPECT_TRUE(win().CV102_Bit01_Opt->at(2).Value());
    EXPECT_FALSE(win().CV102_Bit01_Opt->at(0).Value());
    EXPECT_TRUE(win().CV96_opt->at(1).Value());
    EXPECT_FALSE(win().CV96_opt->at(0).Value());
    image[102] = 1, image[96] = 0;
    fill();
    EXPECT_TRUE(win().CV102_Bit01_Opt->at(1).Value());
    EXPECT_FALSE(win().CV102_Bit01_Opt->at(2).Value());
    EXPECT_TRUE(win().CV96_opt->at(0).Value());
}

TEST_F(Fill, LargeScaleServoOptions) {
    auto selected = [this](int servo) {
        std::vector<int> on;
        for (int j = 0; j < 32; ++j)
            if (win().S1_OutOpt->at(32 * servo + j).Value()) on.push_back(j);
        return on;
    };
    flags({.g = true});
    image[168] = 35;   // low nibble 3, high nibble 2: 3 x 8 + 2
    image[169] = 0x70; // group 0, output 7
    image[218] = 4;    // 4 x 8 = 32: no such output
    image[219] = 0x13; // 3 x 8 + 1
    fill();
    EXPECT_EQ(selected(0), std::vector<int>{26});
    EXPECT_EQ(selected(1), std::vector<int>{7});
    EXPECT_EQ(selected(2), std::vector<int>{});
    EXPECT_EQ(selected(3), std::vector<int>{25});
    EXPECT_TRUE(win().ServoFrame_G->Visible());
    EXPECT_FALSE(win().ServoFrame_N_H0->Visible());
    EXPECT_TRUE(win().GDec_zusatzFkt_Frame->Visible());

    // Each servo is a group of its own: a click on a second servo's option leaves the first's.
    win().CVTab->setTab(6);
    win().S1_OutOpt->at(32 + 3).setValue(true);
    EXPECT_EQ(selected(0), std::vector<int>{26});
    EXPECT_EQ(selected(1), std::vector<int>{3});

    // The next fill clears every servo's options before it selects.
    image[168] = 0, image[169] = 0xFF, image[218] = 0xFF, image[219] = 0xFF;
    fill();
    EXPECT_EQ(selected(0), std::vector<int>{0});
    EXPECT_EQ(selected(1), std::vector<int>{});

    flags({});
    fill();
    EXPECT_FALSE(win().ServoFrame_G->Visible());
    EXPECT_TRUE(win().ServoFrame_N_H0->Visible());
    EXPECT_FALSE(win().GDec_zusatzFkt_Frame->Visible());
}

// ---- the simple mapping grid ---------------------------------------------------------------------------

TEST_F(Fill, ShiftingARowKeepsItsValue) {
    flags({});
    image[33] = 255;
    image[40] = 1;
    image[101] = 2;  // row 40 in the upper eight
    fill();
    EXPECT_EQ(rowTicks(33), "11111111000");
    EXPECT_EQ(rowEnables(33), "EEEEEEEE---");
    EXPECT_EQ(markerLeft(33), 2280);
    EXPECT_EQ(rowTicks(40), "00010000000");
    EXPECT_EQ(rowEnables(40), "---EEEEEEEE");
    EXPECT_EQ(markerLeft(40), 1200);

    // Ticking the shift box by hand: the same eight bits on the upper eight outputs.
    showOn(3);
    testsupport::click(testsupport::keyTarget(win().CV100_Bit_Chk->at(0)), QPoint(5, 5));
    EXPECT_EQ(win().CV100_Bit_Chk->at(0).Value(), 1);
    EXPECT_EQ(rowTicks(33), "00011111111");
    EXPECT_EQ(rowEnables(33), "---EEEEEEEE");
    EXPECT_EQ(markerLeft(33), 1200);
    BlockArray back = image;
    win().cvwin_to_cv(back);
    EXPECT_EQ(back[33], 255);
    EXPECT_EQ(back[100] & 1, 1);

    // Unticking row 40's shift box moves its tick from A2 to LV.
    win().CV101_Bit_Chk->at(1).setValue(0);
    EXPECT_EQ(rowTicks(40), "10000000000");
    EXPECT_EQ(markerLeft(40), 2280);

    // Ticks outside the eight active columns are lost on a shift; the row's value stays.
    win().gridBox(35, 0).setValue(1);  // LV
    win().gridBox(35, 7).setValue(1);  // ABV
    win().gridBox(35, 9).setValue(1);  // A6, not one of the lower eight
    win().CV100_Bit_Chk->at(2).setValue(1);
    EXPECT_EQ(rowTicks(35), "00010000001");
    win().gridBox(35, 1).setValue(1);  // LH, not one of the upper eight
    win().CV100_Bit_Chk->at(2).setValue(0);
    EXPECT_EQ(rowTicks(35), "10000001000");
    EXPECT_EQ(rowEnables(35), "EEEEEEEE---");
    win().cvwin_to_cv(back);
    EXPECT_EQ(back[35], 129);
}

TEST_F(Fill, TheFillSetsEveryRowWhateverTheGridShowed) {
    flags({});
    // The grid in a muddle: every box ticked, every shift box ticked, markers on the upper side.
    for (int i = 0; i <= 5; ++i) win().CV100_Bit_Chk->at(i).setValue(1);
    for (int i = 0; i <= 7; ++i) win().CV101_Bit_Chk->at(i).setValue(1);
    for (int row = 33; row <= 46; ++row)
        for (int k = 0; k <= 10; ++k) win().gridBox(row, k).setValue(1);
    image[34] = 0x81;
    image[46] = 0x42;
    image[101] = 0x80;  // row 46 upper
    fill();
    EXPECT_EQ(rowTicks(33), "00000000000");
    EXPECT_EQ(rowTicks(34), "10000001000");
    EXPECT_EQ(markerLeft(34), 2280);
    // The eight active columns show the CV; the three others keep what they had (the collect skips them).
    EXPECT_EQ(rowTicks(46).mid(3), "01000010");
    EXPECT_EQ(markerLeft(46), 1200);
    EXPECT_EQ(win().CV100_Bit_Chk->at(1).Value(), 0);
    EXPECT_EQ(win().CV101_Bit_Chk->at(7).Value(), 1);
    EXPECT_EQ(rowEnables(46), "---EEEEEEEE");
    EXPECT_EQ(rowEnables(34), "EEEEEEEE---");
}

// ---- layout by decoder type ----------------------------------------------------------------------------

TEST_F(Fill, FeatureGroupsHideTheOutputsATypeLacks) {
    struct Probe {
        const char* name;
        int index;
        int groups;  // the groups that hide it
    } probes[] = {
        {"CV_Bit10_Chk", 40, 1 | 2}, {"CV_Bit9_Chk", 33, 1 | 4},  {"CV_Bit8_Chk", 46, 1 | 4},
        {"CV_Bit4_Chk", 33, 2},      {"CV_Bit5_Chk", 46, 2},      {"CV_Bit7_Chk", 33, 0},
        {"CV100_Bit_Chk", 5, 1},     {"CV101_Bit_Chk", 0, 1},     {"BitDefShape100", 0, 1},
        {"BitDefShape101", 7, 1},    {"CV109_Bit_Chk", 5, 1 | 4}, {"CV110_Bit_Chk", 7, 1 | 2},
        {"CV113_Bit_Chk", 3, 2},     {"CV114_Bit_Chk", 4, 2},     {"CV129_Bit_Chk", 6, 1 | 4},
        {"CV179_Bit_Chk", 2, 0},     {"CV181_Bit_Chk", 5, 1 | 4}, {"CV183_Bit_Chk", 7, 1 | 2},
        {"CV186_Bit_Chk", 3, 2},     {"CV188_Bit_Chk", 6, 1 | 4}, {"FktPwmLabel", 5, 1 | 4},
        {"FktPwmVerlLabel", 7, 1 | 2}, {"CV17x_Bit7_Chk", 5, 4},  {"CV17x_Bit7_Chk", 7, 2},
        {"CV17x_Bit7_Chk", 3, 2},    {"CV_Txt", 121, 1 | 4},      {"CV_Txt", 123, 1 | 2},
        {"CV_Txt", 119, 2},          {"CV_Txt", 153, 2},          {"CV_Txt", 157, 1 | 2},
        {"CV_Txt", 156, 1 | 4},      {"CV_Txt", 116, 0},          {"CV175Combo", -1, 1 | 4},
        {"CV177Combo", -1, 1 | 2},   {"CV173Combo", -1, 2},       {"CV172Combo", -1, 0},
        {"CV166_Bit_Chk", 6, 1 | 4}, {"CV166_Bit_Chk", 7, 1 | 2}, {"CV166_Bit_Chk", 0, 0},
        {"LabelAusgang", 7, 0},      {"LabelAusgang", 15, 0},
    };
    for (int set = 0; set < 8; ++set) {
        SCOPED_TRACE(set);
        flags({.fm1 = (set & 1) != 0, .fm2 = (set & 2) != 0, .fm3 = (set & 4) != 0});
        fill();
        for (const auto& p : probes)
            EXPECT_EQ(any(p.name, p.index).Visible(), (p.groups & set) == 0) << p.name << "(" << p.index << ")";
    }
}

TEST_F(Fill, LayoutByDecoderType) {
    // A type without drive: both driving pages off and captioned "-", whatever the other flags say.
    flags({.noDrive = true, .analog = true, .k64 = true});
    fill();
    for (int t : {1, 2}) {
        EXPECT_FALSE(win().CVTab->TabEnabled(t));
        EXPECT_EQ(win().CVTab->TabCaption(t), "-");
    }
    EXPECT_FALSE(chk("CV12_Bit_Chk", 5).Visible());
    EXPECT_FALSE(chk("CV50_Bit_Chk", 6).Visible());
    EXPECT_FALSE(win().IntMenu->Visible());

    // The next type has a drive: its pages and captions come back.
    flags({.analog = false, .bit1 = false, .k64 = false, .bit5 = 2});
    fill();
    EXPECT_TRUE(win().CVTab->TabEnabled(1));
    EXPECT_EQ(win().CVTab->TabCaption(1), "Fahren/Bremsen");
    EXPECT_TRUE(win().CVTab->TabEnabled(2));
    EXPECT_EQ(win().CVTab->TabCaption(2), "Motor");
    EXPECT_FALSE(win().Analogbetrieb_Frame->Visible());
    EXPECT_FALSE(win().Analogbetrieb_Optionen_Frame->Visible());
    EXPECT_TRUE(chk("CV12_Bit_Chk", 5).Visible()) << "2 counts as set";
    EXPECT_FALSE(chk("CV12_Bit_Chk", 1).Visible());
    EXPECT_FALSE(chk("CV50_Bit_Chk", 7).Visible());
    EXPECT_FALSE(win().IntMenu->Visible());

    // A type read after another inherits nothing: all groups hidden first, then none.
    flags({.fm1 = true, .fm2 = true, .fm3 = true});
    fill();
    EXPECT_FALSE(win().gridBox(33, 10).Visible());
    flags({});
    fill();
    EXPECT_TRUE(win().gridBox(33, 10).Visible());
    EXPECT_TRUE(win().Analogbetrieb_Frame->Visible());
    EXPECT_TRUE(chk("CV12_Bit_Chk", 1).Visible());
    EXPECT_TRUE(chk("CV50_Bit_Chk", 7).Visible());
    EXPECT_TRUE(win().IntMenu->Visible());
}

TEST_F(Fill, MappingModes) {
    for (bool g : {false, true}) {
        SCOPED_TRACE(g);
        flags({.g = g});
        // The G combos start from a state of their own so that "left as they were" shows.
        for (plat::ComboBox* c : win().CV19xCombo) c->setEnabled(false);
        image = {};
        image[96] = 1;
        fill();
        EXPECT_TRUE(win().ErwFctMappBut->Enabled());
        EXPECT_FALSE(win().FctMapEinfachFrame->Enabled());
        EXPECT_EQ(rowEnables(33), "-----------");
        EXPECT_FALSE(win().ZugseitigeBel_Chk->Enabled());
        EXPECT_FALSE(win().CV100_Bit_Chk->at(0).Enabled());
        EXPECT_FALSE(chk("CV113_Bit_Chk", 1).Enabled());
        EXPECT_FALSE(win().GDec_ServoNFM_Frame->Visible());
        EXPECT_TRUE(win().GDec_ServoerwFM_Frame->Visible());
        EXPECT_FALSE(win().CV19xCombo[0]->Enabled());

        // The user picks the simple mapping.
        showOn(3);
        testsupport::click(testsupport::keyTarget(win().CV96_opt->at(0)), QPoint(5, 5));
        EXPECT_TRUE(win().CV96_opt->at(0).Value());
        EXPECT_FALSE(win().ErwFctMappBut->Enabled());
        EXPECT_TRUE(win().FctMapEinfachFrame->Enabled());
        EXPECT_EQ(rowEnables(33), "EEEEEEEE---") << "only the row's eight columns";
        EXPECT_TRUE(win().ZugseitigeBel_Chk->Enabled());
        EXPECT_FALSE(win().BelVorneCombo->Enabled()) << "the option is off";
        EXPECT_TRUE(win().CV101_Bit_Chk->at(7).Enabled());
        EXPECT_TRUE(chk("CV114_Bit_Chk", 7).Enabled());
        EXPECT_TRUE(win().GDec_ServoNFM_Frame->Visible());
        EXPECT_FALSE(win().GDec_ServoerwFM_Frame->Visible());
        EXPECT_EQ(win().CV19xCombo[0]->Enabled(), g) << "switched only for a large-scale type";
    }
    // CV96 = 0 with the option already selected still lays the window out.
    flags({});
    image = {};
    fill();
    win().ErwFctMappBut->setEnabled(true);
    fill();
    EXPECT_FALSE(win().ErwFctMappBut->Enabled());
}

TEST_F(Fill, HiddenControlsKeepTheirValues) {
    flags({});
    image[109] = 0xFF;
    image[121] = 40;
    image[40] = 0xFF;
    fill();
    flags({.fm1 = true});
    fill();
    EXPECT_FALSE(chk("CV109_Bit_Chk", 5).Visible());
    EXPECT_EQ(chk("CV109_Bit_Chk", 5).Value(), 1);
    EXPECT_EQ(win().CV_Txt(121).Text(), "40");
    BlockArray back = image;
    back[109] = back[121] = back[40] = 0;
    win().cvwin_to_cv(back);
    EXPECT_EQ(back[109], 0xFF);
    EXPECT_EQ(back[121], 40);
    EXPECT_EQ(back[40], 0xFF);
}

// The fill runs each box's value check even where the text stays the same.
TEST_F(Fill, EveryWrittenBoxIsChecked) {
    flags({});
    image[1] = 3;
    fill();
    win().CVErr[1] = 1;  // a mark the box's text does not justify
    fill();
    EXPECT_EQ(win().CVErr[1], 0);
    image[1] = 0;  // the short address 0 is bad
    fill();
    EXPECT_EQ(win().CVErr[1], 1);
    fill();
    EXPECT_EQ(win().CVErr[1], 1);
}

}  // namespace

// ---- against the simulated tester, with the shipped decoder list --------------------------------------------

namespace {

class FillFromDecoder : public cvedtest::Editor {
public:
    void SetUp() override {
        cvedtest::Editor::SetUp();
        dec().load_decoder_ver();  // the shipped list: the tester's profiles are its types
    }
};

TEST_F(FillFromDecoder, EachTypeShowsItsCvBlockLaidOutForIt) {
    struct Case {
        sim::Profile profile;
        const char* comment;
        std::function<void(FillFromDecoder&)> check;
    } cases[] = {
        {sim::Profile::Flash32, "KV32B Lokdecoder 32 KB, Next18",
         [](FillFromDecoder& t) {
             auto& w = t.win();
             EXPECT_TRUE(w.ServoFrame_N_H0->Visible());
             EXPECT_FALSE(w.ServoFrame_G->Visible());
             EXPECT_FALSE(w.gridBox(33, 10).Visible()) << "group 1 lacks A5 to A7";
             EXPECT_TRUE(w.gridBox(33, 4).Visible());
             EXPECT_TRUE(w.CVTab->TabEnabled(1));
             EXPECT_FALSE(w.IntMenu->Visible()) << "32 KB";
         }},
        {sim::Profile::NoDrive, "KV64F Funktionsdecoder ohne Antrieb",
         [](FillFromDecoder& t) {
             auto& w = t.win();
             EXPECT_FALSE(w.CVTab->TabEnabled(1));
             EXPECT_EQ(w.CVTab->TabCaption(2), "-");
             EXPECT_FALSE(w.IntMenu->Visible());
             EXPECT_FALSE(w.gridBox(33, 4).Visible()) << "group 2 lacks A3";
             EXPECT_FALSE(w.gridBox(33, 8).Visible()) << "group 3 lacks A5";
             EXPECT_TRUE(w.ServoFrame_N_H0->Visible());
         }},
        {sim::Profile::LargeScale, "KV64G Gro\u00dfbahndecoder mit Servoausg\u00e4ngen",
         [](FillFromDecoder& t) {
             auto& w = t.win();
             EXPECT_TRUE(w.ServoFrame_G->Visible());
             EXPECT_FALSE(w.ServoFrame_N_H0->Visible());
             EXPECT_TRUE(w.GDec_zusatzFkt_Frame->Visible());
             EXPECT_TRUE(w.S1_OutOpt->at(26).Value());
             EXPECT_TRUE(w.S1_OutOpt->at(32 + 7).Value());
             EXPECT_EQ(w.CV166_G_Combo->Text(), "F3");
             EXPECT_EQ(w.CV217_G_Combo->Text(), "F6");
             EXPECT_EQ(w.CV19xCombo[0]->Text(), "F5");
             EXPECT_TRUE(w.CVTab->TabEnabled(2));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.comment);
        openLoaded(c.profile);
        auto& w = win();
        EXPECT_EQ(w.KomTxt->Text(), QString::fromUtf8(c.comment));
        // The tester's CV block on the pages.
        EXPECT_EQ(w.CV_Txt(1).Text(), "3");
        EXPECT_EQ(w.CV_Txt(5).Text(), "48");
        EXPECT_EQ(w.CV_Txt(17).Text(), "1234");
        EXPECT_TRUE(w.ctl<plat::OptionButton>("CV29_Bit1_Opt", 1).Value());
        EXPECT_TRUE(w.ctl<plat::OptionButton>("CV29_Bit2_Opt", 1).Value());
        EXPECT_EQ(w.DecSperreChk->Value(), 1);
        c.check(*this);
        if (const QString dir = qEnvironmentVariable("KORVALIN_SHOT_DIR"); !dir.isEmpty())
            for (int page = 0; page < 7; ++page) {
                w.CVTab->setTab(page);
                QApplication::processEvents();
                w.grab().save(QString("%1/cvwin-%2-page%3.png").arg(dir).arg(int(c.profile)).arg(page));
            }
        // Closing writes the block back as it was read: the pages lose nothing of it.
        const auto before = tester().block(cvBlock());
        w.BeendenMenu->trigger();
        expectBackInMain();
        const auto after = tester().block(cvBlock());
        for (int k = 0; k < 253; ++k) EXPECT_EQ(after[k], before[k]) << "CV" << k + 1;
    }
}

}  // namespace
