// The CV editor's pages back into the CV image: every value the pages can show comes back, the CVs that
// are computed or switched by a feature, the CVs the editor does not own, and the fill of a collected
// image giving the same pages again.
#include "support/ProgramFixture.h"

#include "app/Program.h"
#include "app/Start.h"
#include "cveditor/CVWin.h"
#include "cveditor/CVWinTable.h"
#include "cveditor/CvValues.h"
#include "update/Decoder.h"

#include <functional>
#include <map>

namespace {

using plat::CheckBox;
using plat::ComboBox;
using plat::OptionButton;
using plat::TextBox;

// Fixture for the collect direction: each test fills the CV window from an image with cv_to_cvwin,
// may change controls, then reads them back with cvwin_to_cv and compares the result with the
// image it started from.
class Collect : public testsupport::ProgramTest {
public:
    CVWin& win() { return prg().CVWin(); }
    // An image whose every value the pages show as it is: a long address, everything else 0 but CV1.
    static BlockArray base() {
        BlockArray cv{};
        cv[1] = 3;
        cv[17] = 196;
        cv[18] = 210;
        return cv;
    }
    // Fill, then collect into a copy of the filled image.
    BlockArray roundTrip(BlockArray image) {
        win().cv_to_cvwin(image);
        // The collect writes into a copy of the filled image, so any CV the collect leaves alone
        // keeps its filled value; comparing against the image then checks the written CVs and the
        // untouched ones in one pass.
        BlockArray out = image;
        win().cvwin_to_cv(out);
        return out;
    }
    void expectRoundTrip(const BlockArray& image, const std::string& what) {
        const BlockArray out = roundTrip(image);
        // Index 0 is compared too, and 512 is included, so every slot of the block counts and a
        // stray write anywhere fails the case with its CV number.
        for (int n = 0; n <= 512; ++n) EXPECT_EQ(out[n], image[n]) << what << ": CV" << n;
    }
    CheckBox& chk(const QString& name, int i = -1) { return win().ctl<CheckBox>(name, i); }
    OptionButton& opt(const QString& name, int i) { return win().ctl<OptionButton>(name, i); }
    ComboBox& combo(const QString& name) { return win().ctl<ComboBox>(name); }
    TextBox& box(int cv) { return win().ctl<TextBox>("CV_Txt", cv); }

    // What the user sees of every bound control: texts, ticks, selections and enabled states.
    std::map<QString, QString> snapshot() {
        // The map is keyed by objectName, so two snapshots can be compared name by name after a
        // refill.
        std::map<QString, QString> s;
        for (const auto& e : win().controls().entries()) {
            plat::Control* c = e.control.data();
            // Entries whose control pointer is empty are skipped rather than dereferenced.
            if (!c) continue;
            QString v;
            // The casts are tried in order and controls of any other type are left out; a check
            // box gives its Value, an option button 1 or 0, a combo its ListIndex.
            if (auto* t = dynamic_cast<TextBox*>(c)) v = t->Text();
            else if (auto* k = dynamic_cast<CheckBox*>(c)) v = QString::number(k->Value());
            else if (auto* o = dynamic_cast<OptionButton*>(c)) v = o->Value() ? "1" : "0";
            else if (auto* b = dynamic_cast<ComboBox*>(c)) v = QString::number(b->ListIndex());
            else continue;
            // The " disabled" suffix makes a change in the enabled state show as a different value
            // even when the text or tick stays the same.
            s[c->objectName()] = v + (c->Enabled() ? "" : " disabled");
        }
        return s;
    }
};

// ---- every value the pages can show -------------------------------------------------------------------

TEST_F(Collect, EveryBitThePagesBindComesBack) {
    // Counting the visited rows makes the test fail if the page table has no Bit or OptPair rows
    // at all, instead of passing with nothing checked.
    int walked = 0;
    for (const auto& e : win().controls().entries()) {
        const auto bind = cvpage::bindOf(e.row);
        if (bind != cvpage::Bind::Bit && bind != cvpage::Bind::OptPair) continue;
        BlockArray image = base();
        // One bit is set over the base image at a time, so a bit that comes back at a wrong
        // position or not at all is pinned to the control named in the message.
        image[e.row.cv] |= 1 << e.row.bit;
        expectRoundTrip(image, e.control->objectName().toStdString());
        ++walked;
    }
    EXPECT_GT(walked, 0);
    // The bits bound by code: curve bit 7, the analog option, the mapping kind.
    for (int k = 0; k <= 7; ++k) {
        BlockArray image = base();
        // Only bit 7 is set in each of CV170 to CV177, checking that the bit survives with the
        // curve number 0 beside it.
        image[170 + k] = 128;
        expectRoundTrip(image, "CV17x bit 7");
    }
    for (const int v : {0, 1, 2, 4 + 1, 8 + 2, 16, 28}) {
        BlockArray image = base();
        image[102] = v;
        expectRoundTrip(image, "CV102 " + std::to_string(v));
    }
    for (const int v : {0, 1}) {
        BlockArray image = base();
        image[96] = v;
        expectRoundTrip(image, "CV96 " + std::to_string(v));
    }
}

TEST_F(Collect, EveryBoxComesBackAtItsRangeEnds) {
    // Only CVs whose CVTxtFlag is 1 are walked; these are taken as the ones edited in a plain
    // CV_Txt box.
    const auto& flags = prg().Start().CVTxtFlag;
    for (int n = 1; n <= 255; ++n) {
        if (flags[n] != 1) continue;
        const auto r = cvvalues::allowed(n);
        // Each box gets its lower limit, its upper limit capped at 255 and 255 itself; for a CV
        // whose upper limit is below 255 the last value lies outside the allowed range and must
        // still come back unchanged.
        for (const int v : {r.min, std::min(r.max, 255), 255}) {
            BlockArray image = base();
            image[n] = v;
            expectRoundTrip(image, "CV" + std::to_string(n) + " = " + std::to_string(v));
        }
    }
}

TEST_F(Collect, EveryComboEntryAndDerivedValueComesBack) {
    struct Case {
        std::string what;
        bool g;
        std::vector<std::vector<std::pair<int, int>>> images;  // CV values over the base image
    };
    std::vector<Case> cases;
    // Builds one image per value with every listed CV set to that value; each({148, 149}, {0, 1})
    // gives {{148,0},{149,0}} and {{148,1},{149,1}}.
    auto each = [](std::initializer_list<int> cvs, std::vector<int> values) {
        std::vector<std::vector<std::pair<int, int>>> v;
        for (int value : values) {
            std::vector<std::pair<int, int>> set;
            for (int cv : cvs) set.emplace_back(cv, value);
            v.push_back(set);
        }
        return v;
    };
    // Both ends are included: range(0, 28) gives 29 values.
    auto range = [](int from, int to) {
        std::vector<int> v;
        for (int i = from; i <= to; ++i) v.push_back(i);
        return v;
    };
    std::vector<int> functions = range(0, 28);
    functions.push_back(255);
    cases.push_back({"delay set keys", false, each({148, 149}, functions)});
    std::vector<int> curves = range(0, 8);
    // Curve numbers 0 to 8 plain and again with bit 7 set, that is 128 to 136.
    for (int v = 0; v <= 8; ++v) curves.push_back(128 + v);
    cases.push_back({"light curves", false, each({170, 171, 172, 173, 174, 175, 176, 177}, curves)});
    cases.push_back({"firebox", false, each({182}, range(0, 255))});
    {
        std::vector<std::vector<std::pair<int, int>>> lights, smoke;
        for (int out = 1; out <= 7; ++out)
            for (int f = 1; f <= 12; ++f) lights.push_back({{107, f + 16 * out}, {108, 16 * (8 - out) + (13 - f)}});
        for (int out = 1; out <= 7; ++out)
            for (int s = 0; s <= 15; ++s) smoke.push_back({{130, out + 16 * s}});
        cases.push_back({"train-side lights", false, lights});
        cases.push_back({"smoke", false, smoke});
    }
    cases.push_back({"servo functions", false, each({167, 168}, range(0, 28))});
    // The flag marks the cases run with DecFlagG set; the loop below sets it for each case, so one
    // case's flag does not carry into the next.
    cases.push_back({"large-scale servo functions", true, each({166, 167, 216, 217}, range(0, 28))});
    cases.push_back({"large-scale extra functions", true, each({191, 192, 193, 194}, range(0, 44))});
    {
        std::vector<std::vector<std::pair<int, int>>> outs;
        for (int lo = 0; lo <= 3; ++lo)
            for (int hi = 0; hi <= 7; ++hi) outs.push_back({{168, lo + 16 * hi}, {169, (3 - lo) + 16 * hi}, {218, lo + 16 * (7 - hi)}, {219, lo}});
        cases.push_back({"servo outputs", true, outs});
    }
    // As the cases below show, CV17 = 192 + address / 256 and CV18 = address % 256: 10239 gives
    // 192 + 39 = 231 and 255; 192 with 0 is the form written for no long address.
    cases.push_back({"long address", false, {{{17, 192}, {18, 128}}, {{17, 231}, {18, 255}}, {{17, 255}, {18, 255}}, {{17, 192}, {18, 0}}}});
    // From the cases below, the box shows CV141 plus CV142 when CV141 is 255: 255 and 45 give 300,
    // 255 and 255 give 510.
    cases.push_back({"braking distance", false, {{{141, 0}}, {{141, 254}}, {{141, 255}}, {{141, 255}, {142, 45}}, {{141, 255}, {142, 255}}}});
    cases.push_back({"mapping rows", false,
                     {{{100, 63}, {33, 0xA5}, {38, 0x5A}, {101, 255}, {39, 0xFF}, {46, 0x81}},
                      {{100, 5}, {34, 1}, {35, 0x80}, {101, 128}, {45, 0x42}, {46, 0x3C}}}});
    cases.push_back({"error memory kept", false, each({30}, {1, 2, 4, 7, 255})});
    cases.push_back({"decoder lock", false, {{{15, 1}, {16, 1}}, {{15, 1}, {16, 0}}, {{15, 3}, {16, 7}}}});
    cases.push_back({"shunting tango", false, {{{135, 1}, {136, 20}, {137, 30}}}});

    for (const auto& c : cases) {
        prg().Decoder().DecFlagG = c.g;
        for (const auto& set : c.images) {
            BlockArray image = base();
            std::string what = c.what;
            // The comma operator sets the CV and appends it to the label in one statement, so a
            // failure names the exact values of its image.
            for (const auto& [cv, v] : set) image[cv] = v, what += " CV" + std::to_string(cv) + "=" + std::to_string(v);
            expectRoundTrip(image, what);
        }
    }
}

// ---- where the collect is not the inverse of the fill ----------------------------------------------------

TEST_F(Collect, ComputedAndSwitchedCvsFollowTheControls) {
    struct Case {
        const char* what;
        // Either function may be left empty; the loop calls each one only if it is set.
        std::function<void(BlockArray&)> image;  // before the fill
        std::function<void(Collect&)> controls;  // after the fill
        std::vector<std::pair<int, int>> expect;
        bool g = false;
    };
    // Each case checks only the CVs in its expect list, so a value outside the list may change
    // without failing that case.
    const Case cases[] = {
        {"long address 128", {}, [](Collect& t) { t.box(17).setText("128"); }, {{17, 192}, {18, 128}}},
        {"long address 10239", {}, [](Collect& t) { t.box(17).setText("10239"); }, {{17, 231}, {18, 255}}},
        {"no long address", {}, [](Collect& t) { t.box(17).setText("-"); }, {{17, 192}, {18, 0}}},
        {"CV17 below 192", [](BlockArray& cv) { cv[17] = 191, cv[18] = 9; }, {}, {{17, 192}, {18, 0}}},
        {"lock off", [](BlockArray& cv) { cv[15] = 3, cv[16] = 7; },
         [](Collect& t) { t.chk("DecSperreChk").setValue(0); t.box(15).setText("9"); }, {{15, 1}, {16, 1}}},
        {"lock on", {}, [](Collect& t) { t.box(15).setText("3"); t.box(16).setText("7"); }, {{15, 3}, {16, 7}}},
        {"braking 254", {}, [](Collect& t) { t.box(141).setText("254"); }, {{141, 254}, {142, 0}}},
        {"braking 255", {}, [](Collect& t) { t.box(141).setText("255"); }, {{141, 255}, {142, 0}}},
        {"braking 300", {}, [](Collect& t) { t.box(141).setText("300"); }, {{141, 255}, {142, 45}}},
        {"braking 510", {}, [](Collect& t) { t.box(141).setText("510"); }, {{141, 255}, {142, 255}}},
        {"braking 511 fits two bytes", {}, [](Collect& t) { t.box(141).setText("511"); }, {{141, 255}, {142, 255}}},
        {"braking split lost", [](BlockArray& cv) { cv[141] = 100, cv[142] = 50; }, {}, {{141, 150}, {142, 0}}},
        {"delay key -", {}, [](Collect& t) { t.combo("CV148Combo").setListIndex(0); }, {{148, 255}}},
        {"delay key F0", [](BlockArray& cv) { cv[148] = 9; }, [](Collect& t) { t.combo("CV148Combo").setListIndex(1); }, {{148, 0}}},
        {"delay key 29 shows -", [](BlockArray& cv) { cv[149] = 29; }, {}, {{149, 255}}},
        {"delay key unselected", [](BlockArray& cv) { cv[148] = 9; }, [](Collect& t) { t.combo("CV148Combo").setListIndex(-1); }, {{148, 9}}},
        {"lights off", [](BlockArray& cv) { cv[107] = 33, cv[108] = 19; },
         [](Collect& t) { t.chk("ZugseitigeBel_Chk").setValue(0); }, {{107, 0}, {108, 0}}},
        {"lights one CV 0", [](BlockArray& cv) { cv[107] = 33; }, {}, {{107, 0}, {108, 0}}},
        {"lights on", {},
         [](Collect& t) {
             t.chk("ZugseitigeBel_Chk").setValue(1);
             t.combo("FktvorneCombo").setListIndex(0);
             t.combo("BelVorneCombo").setListIndex(1);
             t.combo("FkthintenCombo").setListIndex(2);
             // Each light combo gives ListIndex + 1, the function combos in the low nibble and the
             // light combos in the high nibble, an unselected one 0: 1 + 16 × 2 = 33 for the front
             // and 3 + 16 × 0 = 3 for the rear.
             t.combo("BelHintenCombo").setListIndex(-1);
         },
         {{107, 33}, {108, 3}}},
        {"tango off", [](BlockArray& cv) { cv[135] = 5; }, [](Collect& t) { t.chk("Rangiertango_Chk").setValue(0); }, {{135, 0}}},
        {"tango off, box typed", [](BlockArray& cv) { cv[135] = 5; },
         [](Collect& t) {
             t.chk("Rangiertango_Chk").setValue(0);
             // Text typed into the box after the tango is switched off does not reach CV135; the
             // collect writes 0 while the tick is off.
             t.box(135).setText("7");
         },
         {{135, 0}}},
        {"smoke", {},
         [](Collect& t) {
             t.chk("Rauch_Chk").setValue(1);
             // The output combo, set to its first entry by the tick, gives ListIndex + 1 in the
             // low nibble and the start-up combo its ListIndex in the high nibble: 1 + 16 × 3 =
             // 49.
             t.combo("AnfahrRauchCombo").setListIndex(3);
         },
         {{130, 49}}},
        {"smoke start-up unselected", [](BlockArray& cv) { cv[130] = 0x52; },
         [](Collect& t) { t.combo("AnfahrRauchCombo").setListIndex(-1); }, {{130, 2}}},
        {"smoke off", [](BlockArray& cv) { cv[130] = 0x52; }, [](Collect& t) { t.chk("Rauch_Chk").setValue(0); }, {{130, 0}}},
        {"curve with bit 7", {},
         [](Collect& t) {
             t.combo("CV170Combo").setListIndex(3);
             // Combo index 3 plus the bit 7 tick gives 128 + 3 = 131.
             t.chk("CV17x_Bit7_Chk", 0).setValue(1);
         },
         {{170, 131}}},
        {"curve 9 has no entry", [](BlockArray& cv) { cv[171] = 9; }, {}, {{171, 9}}},
        {"curve 9, bit 7 ticked", [](BlockArray& cv) { cv[171] = 9; }, [](Collect& t) { t.chk("CV17x_Bit7_Chk", 1).setValue(1); }, {{171, 137}}},
        {"firebox", [](BlockArray& cv) { cv[182] = 0x7F; },
         [](Collect& t) {
             t.chk("CV182_Bit7_Chk").setValue(1);
             t.combo("FeuerRythCombo").setListIndex(5);
             // The bit 7 tick gives 128, the brightness index × 16 and the rhythm index the low
             // bits: 128 + 32 + 5 = 165; with the rhythm unselected only 0x20 of 0x25 stays.
             t.combo("FeuerHellCombo").setListIndex(2);
         },
         {{182, 165}}},
        {"firebox unselected", [](BlockArray& cv) { cv[182] = 0x25; },
         [](Collect& t) { t.combo("FeuerRythCombo").setListIndex(-1); }, {{182, 0x20}}},
        {"row 35 unshifted", {},
         [](Collect& t) {
             t.win().gridBox(35, 0).setValue(1);
             t.win().gridBox(35, 7).setValue(1);
             // With CV100 at 0, boxes 0 and 7 give bits 0 and 7 of CV35 (1 + 128 = 129) and box 9
             // adds nothing to CV35 or CV100.
             t.win().gridBox(35, 9).setValue(1);
         },
         {{35, 129}, {100, 0}}},
        {"row 35 shifted", [](BlockArray& cv) { cv[100] = 4; },
         [](Collect& t) {
             // Ticks exactly boxes 1, 3 and 10 and unticks the rest; with CV100 at 4 boxes 3 and
             // 10 give bits 0 and 7 of CV35, again 129, and box 1 leaves no bit.
             for (int k = 0; k <= 10; ++k) t.win().gridBox(35, k).setValue(k == 3 || k == 10 || k == 1);
         },
         {{35, 129}, {100, 4}}},
        {"CV100 bits 6 and 7", [](BlockArray& cv) { cv[100] = 255; }, {}, {{100, 63}}},
        {"Err Clr", [](BlockArray& cv) { cv[30] = 5; }, [](Collect& t) { t.win().Fehler_löschen_But_Click(); }, {{30, 0}}},
        {"mapping kind 2 kept by the options", [](BlockArray& cv) { cv[96] = 2; }, {}, {{96, 0}}},
        {"extended mapping", {}, [](Collect& t) { t.opt("CV96_opt", 1).setValue(true); }, {{96, 1}}},
        {"analog option clears bits 5 to 7", [](BlockArray& cv) { cv[102] = 0xE0 + 16 + 1; }, {}, {{102, 17}}},
        // Bits 0 and 1 both set select no option: the option the previous fill left (1) stands.
        {"analog option 3 keeps the selected option", [](BlockArray& cv) { cv[102] = 0xE3; }, {}, {{102, 1}}},
        {"servo function unselected", [](BlockArray& cv) { cv[167] = 40; }, {}, {{167, 40}}},
        {"large-scale: servo output 42", {}, [](Collect& t) { t.opt("S1_OutOpt", 42).setValue(true); },
         {{169, 33}, {168, 0}}, true},
        {"large-scale: CV166 from its combo", {}, [](Collect& t) { t.combo("CV166_G_Combo").setListIndex(7); }, {{166, 7}}, true},
        {"large-scale: CV166 unselected keeps its bits", [](BlockArray& cv) { cv[166] = 0xC1; }, {}, {{166, 0xC1}}, true},
        {"large-scale: output beyond 31 selects none", [](BlockArray& cv) { cv[168] = 4; }, {}, {{168, 0}}, true},
        {"large-scale: extra function unselected", [](BlockArray& cv) { cv[191] = 50; }, {}, {{191, 50}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The flag is set before the fill, because the fill and the collect both run under it.
        prg().Decoder().DecFlagG = c.g;
        BlockArray image = base();
        if (c.image) c.image(image);
        win().cv_to_cvwin(image);
        if (c.controls) c.controls(*this);
        BlockArray out = image;
        win().cvwin_to_cv(out);
        for (const auto& [cv, v] : c.expect) EXPECT_EQ(out[cv], v) << "CV" << cv;
        // Besides the expected CVs, every CV from 1 to 512 must stay a byte, whatever the controls
        // held.
        for (int n = 1; n <= 512; ++n) {
            EXPECT_GE(out[n], 0) << n;
            EXPECT_LE(out[n], 255) << n;
        }
    }
}

TEST_F(Collect, CvsTheEditorDoesNotOwnStayAndASecondCollectChangesNothing) {
    BlockArray image = base();
    // (n × 7) % 256 gives neighbouring CVs different values, so a shifted or zeroed CV in the
    // upper block shows; CV254 gets 1778 % 256 = 242.
    for (int n = 254; n <= 512; ++n) image[n] = (n * 7) % 256;
    image[7] = 12;
    image[8] = 162;
    image[29] = 6;
    // 200 + n % 50 puts values such as 219 for CV169 and 216 for CV216 into these CVs, which must
    // come back unchanged even though controls on their pages are changed below.
    for (int n : {169, 191, 192, 193, 194, 216, 217, 218, 219}) image[n] = 200 + n % 50;
    win().cv_to_cvwin(image);
    // The user changes something on every page.
    box(3).setText("44");
    chk("CV29_Bit_Chk", 0).setValue(1);
    opt("CV29_Bit1_Opt", 0).setValue(true);
    combo("CV148Combo").setListIndex(6);
    chk("Rauch_Chk").setValue(1);
    combo("AnfahrRauchCombo").setListIndex(2);
    chk("ZugseitigeBel_Chk").setValue(1);
    combo("BelHintenCombo").setListIndex(3);
    combo("FkthintenCombo").setListIndex(4);
    combo("BelVorneCombo").setListIndex(1);
    combo("FktvorneCombo").setListIndex(0);
    combo("CV173Combo").setListIndex(8);
    chk("CV100_Bit_Chk", 1).setValue(1);
    win().gridBox(34, 10).setValue(1);
    combo("Servo2FktCombo").setListIndex(12);
    // The click handler is called directly here; its effect shows only as CV30 being cleared in
    // the collect.
    win().Fehler_löschen_But_Click();

    BlockArray once = image;
    win().cvwin_to_cv(once);
    for (int n = 254; n <= 512; ++n) EXPECT_EQ(once[n], image[n]) << n;
    for (int n : {7, 8, 169, 191, 192, 193, 194, 216, 217, 218, 219}) EXPECT_EQ(once[n], image[n]) << n;
    EXPECT_EQ(once[3], 44);
    EXPECT_EQ(once[29], 1 | 4);  // direction swapped, 14 speed steps, analog detection kept
    // Entry 0 of the delay combo gives 255 and entry 1 gives 0, so entry 6 gives 5.
    EXPECT_EQ(once[148], 5);
    EXPECT_EQ(once[130], 1 + 16 * 2);
    EXPECT_EQ(once[107], 1 + 16 * 2);
    EXPECT_EQ(once[108], 5 + 16 * 4);
    EXPECT_EQ(once[173], 8);
    EXPECT_EQ(once[100], 2);
    // With CV100 at 2, grid box 10 of row 34 lands on bit 7, giving 128.
    EXPECT_EQ(once[34], 128);
    EXPECT_EQ(once[168], 12);

    BlockArray twice = once;
    win().cvwin_to_cv(twice);
    // A second collect over its own output must change nothing, so the collect takes every value
    // from the controls and none from the CVs it writes.
    EXPECT_EQ(twice, once);

    // Filling the collected image gives the same pages (but "Err Clr", which every fill unticks).
    auto before = snapshot();
    // The Err Clr tick is left out of both snapshots, because the refill unticks it.
    before.erase("ErrClrChk");
    win().cv_to_cvwin(once);
    auto after = snapshot();
    after.erase("ErrClrChk");
    // Only names in the first snapshot are compared; a name that vanished reads as an empty string
    // from after and fails.
    for (const auto& [name, state] : before) EXPECT_EQ(after[name], state) << name.toStdString();
}

}  // namespace
