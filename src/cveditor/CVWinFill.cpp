// The CV editor's pages: the controls by name, the fill from a CV image, the simple mapping grid's
// shift boxes and the layout by decoder type.
#include "cveditor/CVWin.h"

#include "app/Program.h"
#include "app/Start.h"
#include "cveditor/CVWinTable.h"
#include "cveditor/Formular.h"
#include "update/Decoder.h"

namespace {

constexpr int kGrey = 0x808080;
constexpr int kRed = 0xFF;
constexpr int kMarkerLower = 2280;  // the marker's left edge behind columns 7..0
constexpr int kMarkerUpper = 1200;  // behind columns 10..3

int cvAt(const BlockArray& cv, int n) { return cv[static_cast<std::size_t>(n)]; }

// Selects list position `pos`, or nothing where the list has no such entry.
void pick(plat::ComboBox& c, int pos) { c.setListIndex(pos >= 0 && pos < c.ListCount() ? pos : -1); }

// Clears the list and fills it with prefix + n for n = from..to, after the entries of `first`.
void refill(plat::ComboBox& c, const QStringList& first, const QString& prefix, int from, int to,
            const QString& suffix = QString()) {
    c.Clear();
    for (const QString& e : first) c.AddItem(e);
    for (int n = from; n <= to; ++n) c.AddItem(prefix + QString::number(n) + suffix);
}

}  // namespace

// ---- the controls by name ------------------------------------------------------------------------------

void CVWin::bindPageControls() {
    using plat::CheckBox;
    using plat::ComboBox;
    using plat::Frame;
    for (int k = 0; k <= 10; ++k)
        CV_BitChk[static_cast<std::size_t>(k)] = &table_.array<CheckBox>(QStringLiteral("CV_Bit%1_Chk").arg(k));
    CV100_Bit_Chk = &table_.array<CheckBox>(QStringLiteral("CV100_Bit_Chk"));
    CV101_Bit_Chk = &table_.array<CheckBox>(QStringLiteral("CV101_Bit_Chk"));
    BitDefShape100 = &table_.array<plat::Shape>(QStringLiteral("BitDefShape100"));
    BitDefShape101 = &table_.array<plat::Shape>(QStringLiteral("BitDefShape101"));
    CV30_Bit_Shape = &table_.array<plat::Shape>(QStringLiteral("CV30_Bit_Shape"));
    CV17x_Bit7_Chk = &table_.array<CheckBox>(QStringLiteral("CV17x_Bit7_Chk"));
    CV96_opt = &table_.array<plat::OptionButton>(QStringLiteral("CV96_opt"));
    CV102_Bit01_Opt = &table_.array<plat::OptionButton>(QStringLiteral("CV102_Bit01_Opt"));
    S1_OutOpt = &table_.array<plat::OptionButton>(QStringLiteral("S1_OutOpt"));
    DecSperreChk = &ctl<CheckBox>(QStringLiteral("DecSperreChk"));
    ZugseitigeBel_Chk = &ctl<CheckBox>(QStringLiteral("ZugseitigeBel_Chk"));
    Rangiertango_Chk = &ctl<CheckBox>(QStringLiteral("Rangiertango_Chk"));
    Rauch_Chk = &ctl<CheckBox>(QStringLiteral("Rauch_Chk"));
    ErrClrChk = &ctl<CheckBox>(QStringLiteral("ErrClrChk"));
    CV182_Bit7_Chk = &ctl<CheckBox>(QStringLiteral("CV182_Bit7_Chk"));
    Fehler_löschen_But = &ctl<plat::CommandButton>(QStringLiteral("Fehler_löschen_But"));
    auto combo = [this](const char* name) { return &ctl<ComboBox>(QString::fromUtf8(name)); };
    CV148Combo = combo("CV148Combo");
    CV149Combo = combo("CV149Combo");
    BelVorneCombo = combo("BelVorneCombo");
    BelHintenCombo = combo("BelHintenCombo");
    FktvorneCombo = combo("FktvorneCombo");
    FkthintenCombo = combo("FkthintenCombo");
    AusgangRauchCombo = combo("AusgangRauchCombo");
    AnfahrRauchCombo = combo("AnfahrRauchCombo");
    FeuerRythCombo = combo("FeuerRythCombo");
    FeuerHellCombo = combo("FeuerHellCombo");
    for (int k = 0; k <= 7; ++k)
        CV17xCombo[static_cast<std::size_t>(k)] = &ctl<ComboBox>(QStringLiteral("CV%1Combo").arg(170 + k));
    for (int k = 0; k <= 3; ++k)
        CV19xCombo[static_cast<std::size_t>(k)] = &ctl<ComboBox>(QStringLiteral("CV%1_Combo").arg(191 + k));
    Servo1FktCombo = combo("Servo1FktCombo");
    Servo2FktCombo = combo("Servo2FktCombo");
    CV166_G_Combo = combo("CV166_G_Combo");
    CV167_G_Combo = combo("CV167_G_Combo");
    CV216_G_Combo = combo("CV216_G_Combo");
    CV217_G_Combo = combo("CV217_G_Combo");
    auto frame = [this](const char* name) { return &ctl<Frame>(QString::fromUtf8(name)); };
    Analogbetrieb_Optionen_Frame = frame("Analogbetrieb_Optionen_Frame");
    Analogbetrieb_Frame = frame("Analogbetrieb_Frame");
    GDec_zusatzFkt_Frame = frame("GDec_zusatzFkt_Frame");
    ServoFrame_N_H0 = frame("ServoFrame_N_H0");
    ServoFrame_G = frame("ServoFrame_G");
    GDec_ServoNFM_Frame = frame("GDec_ServoNFM_Frame");
    GDec_ServoerwFM_Frame = frame("GDec_ServoerwFM_Frame");
    FctMapEinfachFrame = frame("FctMapEinfachFrame");
    SSTab1 = &ctl<plat::TabControl>(QStringLiteral("SSTab1"));

    // The 32 options of each servo exclude each other, though all four tabs hold elements of one array.
    for (int i = 0; i < 128; ++i) S1_OutOpt->at(i).setGroup(&servoGroups_[static_cast<std::size_t>(i / 32)]);
    for (plat::Shape* s : {&CV30_Bit_Shape->at(0), &CV30_Bit_Shape->at(1), &CV30_Bit_Shape->at(2)}) {
        s->setFillStyle(plat::vbFSSolid);
        s->setFillColor(kGrey);
    }
    for (int i : BitDefShape100->indexes()) BitDefShape100->at(i).setBorderColor(kGrey);
    for (int i : BitDefShape101->indexes()) BitDefShape101->at(i).setBorderColor(kGrey);

    CV100_Bit_Chk->Click = [this](int i) { CV100_Bit_Chk_Click(i); };
    CV101_Bit_Chk->Click = [this](int i) { CV101_Bit_Chk_Click(i); };
    CV96_opt->Click = [this](int i) { CV96_opt_Click(i); };
}

// ---- handlers of the pages ---------------------------------------------------------------------------------

void CVWin::CV96_opt_Click(int index) {
    (void)index;
    prg_.Formular().set_cvwin_enables();
}

void CVWin::CV100_Bit_Chk_Click(int index) {
    if (index < 0 || index > 5) return;
    shiftRow(33 + index, CV100_Bit_Chk->at(index).Value() == plat::vbChecked);
}

void CVWin::CV101_Bit_Chk_Click(int index) {
    if (index < 0 || index > 7) return;
    shiftRow(39 + index, CV101_Bit_Chk->at(index).Value() == plat::vbChecked);
}

void CVWin::markRow(int row, bool upper) {
    plat::Shape& marker = row <= 38 ? BitDefShape100->at(row - 33) : BitDefShape101->at(row - 39);
    marker.setLeft(upper ? kMarkerUpper : kMarkerLower);
    for (int k = 0; k <= 2; ++k) gridBox(row, k).setEnabled(!upper);
    for (int k = 8; k <= 10; ++k) gridBox(row, k).setEnabled(upper);
}

void CVWin::shiftRow(int row, bool upper) {
    markRow(row, upper);
    if (upper) shiftup(row);
    else shiftdown(row);
}

void CVWin::shiftup(int Zeile) {
    if (Zeile < 33 || Zeile > 46) return;
    for (int k = 10; k >= 3; --k) gridBox(Zeile, k).setValue(gridBox(Zeile, k - 3).Value());
    for (int k = 2; k >= 0; --k) gridBox(Zeile, k).setValue(plat::vbUnchecked);
}

void CVWin::shiftdown(int Zeile) {
    if (Zeile < 33 || Zeile > 46) return;
    for (int k = 0; k <= 7; ++k) gridBox(Zeile, k).setValue(gridBox(Zeile, k + 3).Value());
    for (int k = 8; k <= 10; ++k) gridBox(Zeile, k).setValue(plat::vbUnchecked);
}

void CVWin::showFeatureGroup(int group, bool visible) {
    for (const auto& e : table_.entries())
        if (e.control && (cvpage::groupsOf(e.row) & group)) e.control->setVisible(visible);
}

// ---- the fill ------------------------------------------------------------------------------------------------

void CVWin::setCvText(int cv, const QString& text) {
    if (!table_.array<plat::TextBox>(QStringLiteral("CV_Txt")).exists(cv)) return;
    plat::TextBox& box = CV_Txt(cv);
    if (box.Text() == text) CV_Txt_Change(cv);
    else box.setText(text);
}

void CVWin::fillBound(const BlockArray& cv, const QString& name, int index) {
    plat::Control* c = table_.find(name, index);
    const plat::ControlRow* row = table_.rowOf(c);
    if (!row) {
        plat::controlArrayIndexError(name, index);
        return;
    }
    switch (cvpage::bindOf(*row)) {
    case cvpage::Bind::Bit:
        Formular::CVBit_zu_Chk(*static_cast<plat::CheckBox*>(c), cv, row->cv, row->bit);
        break;
    case cvpage::Bind::OptPair: {
        auto& pair = table_.array<plat::OptionButton>(name);
        Formular::CVBit_zu_Opt(pair.at(0), pair.at(1), cv, row->cv, row->bit);
        break;
    }
    default: plat::controlArrayIndexError(name, index); break;
    }
}

void CVWin::cv_to_cvwin(BlockArray& cv) {
    const auto& flags = prg_.Start().CVTxtFlag;
    // The boxes of the CVs that have one of their own.
    for (int n = 1; n <= 255; ++n)
        if (flags[static_cast<std::size_t>(n)] == 1) setCvText(n, QString::number(cvAt(cv, n)));

    // The check boxes and options bound to one bit, in a fixed order (loops interleaved): a box's click can
    // change another's interlock (CV50's SUSI boxes), so each must end as the decoder has it.
    auto bits = [&](const char* name, std::initializer_list<int> indexes) {
        for (int i : indexes) fillBound(cv, QString::fromUtf8(name), i);
    };
    for (int i = 0; i <= 5; ++i) bits("CV12_Bit_Chk", {i}), bits("CV100_Bit_Chk", {i});
    for (int i = 0; i <= 3; ++i) bits("CV143_Bit_Chk", {i}), bits("CV14_Bit_Chk", {i + 4});
    bits("CV14_Bit_Chk", {0});
    bits("CV27_Bit_Chk", {0, 1, 4, 5});
    bits("CV27_Bit7_Opt", {0});
    const bool bothAbc = (cvAt(cv, 27) & 3) == 3;
    for (int i = 0; i <= 1; ++i) ctl<plat::OptionButton>(QStringLiteral("CV27_Bit7_Opt"), i).setEnabled(!bothAbc);
    for (int i = 1; i <= 7; ++i) bits("CV113_Bit_Chk", {i}), bits("CV114_Bit_Chk", {i}), bits("CV129_Bit_Chk", {i});
    for (int i = 0; i <= 7; ++i)
        for (const char* n : {"CV13_Bit_Chk", "CV50_Bit_Chk", "CV109_Bit_Chk", "CV110_Bit_Chk", "CV179_Bit_Chk",
                              "CV181_Bit_Chk", "CV183_Bit_Chk", "CV188_Bit_Chk", "CV186_Bit_Chk"})
            bits(n, {i});
    bits("CV28_Bit_Chk", {0, 1, 7});
    bits("CV29_Bit_Chk", {0});
    bits("CV29_Bit1_Opt", {0});
    bits("CV29_Bit2_Opt", {0});
    bits("CV29_Bit_Chk", {3, 4, 5});
    bits("CV51_Bit_Chk", {0});
    bits("CV51_Bit1_Opt", {0});
    bits("CV51_Bit_Chk", {2, 3, 4});
    // CV102: three options for bits 0 and 1; the fourth value has none and leaves them as they are.
    const int v102 = cvAt(cv, 102) & 3;
    if (v102 < 3)
        for (int i = 0; i <= 2; ++i)
            if (i != v102) CV102_Bit01_Opt->at(i).setValue(false);
    if (v102 < 3) CV102_Bit01_Opt->at(v102).setValue(true);
    bits("CV102_Bit_Chk", {2});
    bits("CV102_Bit3_Opt", {0});
    bits("CV102_Bit_Chk", {4});
    bits("CV166_Bit_Chk", {7, 6, 0});

    // Values computed from CVs rather than shown: the long address (CV17/18), the decoder lock (CV15 and
    // CV16 both 1 unlock it) and CV30's bits 0..2 as shapes (red where set).
    const int cv17 = cvAt(cv, 17);
    setCvText(17, cv17 >= 192 ? QString::number((cv17 - 192) * 256 + cvAt(cv, 18)) : QStringLiteral("-"));
    const bool unlocked = cvAt(cv, 15) == 1 && cvAt(cv, 16) == 1;
    DecSperreChk->setValue(unlocked ? plat::vbUnchecked : plat::vbChecked);
    CV_Txt(15).setEnabled(!unlocked);
    CV_Txt(16).setEnabled(!unlocked);
    for (int b = 0; b <= 2; ++b) CV30_Bit_Shape->at(b).setFillColor(kGrey);
    if (cvAt(cv, 30) != 0)
        for (int b = 0; b <= 2; ++b)
            if (cvAt(cv, 30) & (1 << b)) CV30_Bit_Shape->at(b).setFillColor(kRed);

    fillCombos(cv);

    // Bit 7 of the firebox CV182 and of the light curves CV170..177; "Err Clr" always starts cleared.
    Formular::CVBit_zu_Chk(*CV182_Bit7_Chk, cv, 182, 7);
    for (int k = 0; k <= 7; ++k) Formular::CVBit_zu_Chk(CV17x_Bit7_Chk->at(k), cv, 170 + k, 7);
    ErrClrChk->setValue(plat::vbUnchecked);

    fillMappingGrid(cv);
    fillServos(cv);

    // The braking distance box shows the sum of its two CVs.
    setCvText(141, QString::number(cvAt(cv, 141) + cvAt(cv, 142)));

    fillLayout();

    // The kind of mapping (CV96); selecting either option lays the window out again.
    const int v96 = cvAt(cv, 96);
    if (v96 == 0 || v96 == 1) {
        CV96_opt->at(1 - v96).setValue(false);
        if (CV96_opt->at(v96).Value()) CV96_opt_Click(v96);  // already selected: no click, same layout
        else CV96_opt->at(v96).setValue(true);
    }
}

void CVWin::fillCombos(BlockArray& cv) {
    // The combos' lists, rebuilt for every fill: function keys, outputs, servo functions.
    for (auto [c, n] : {std::pair{CV148Combo, 148}, std::pair{CV149Combo, 149}}) {
        refill(*c, {QStringLiteral("-")}, QStringLiteral("F"), 0, 28);
        pick(*c, cvAt(cv, n) > 28 ? 0 : cvAt(cv, n) + 1);
    }
    for (plat::ComboBox* c : {BelVorneCombo, BelHintenCombo}) refill(*c, {}, QStringLiteral("Ausg."), 1, 7);
    for (plat::ComboBox* c : {FktvorneCombo, FkthintenCombo}) refill(*c, {}, QStringLiteral("F"), 1, 12);
    for (plat::ComboBox* c : CV19xCombo) refill(*c, {QStringLiteral("-")}, QStringLiteral("F"), 1, 44);
    for (plat::ComboBox* c :
         {Servo1FktCombo, Servo2FktCombo, CV166_G_Combo, CV167_G_Combo, CV216_G_Combo, CV217_G_Combo})
        refill(*c, {}, QStringLiteral("F"), 0, 28);

    // Train-side lights; a zero in either CV switches the option off and zeroes both.
    const int v107 = cvAt(cv, 107), v108 = cvAt(cv, 108);
    const bool lights = v107 != 0 && v108 != 0;
    ZugseitigeBel_Chk->setValue(lights ? plat::vbChecked : plat::vbUnchecked);
    for (plat::ComboBox* c : {BelVorneCombo, BelHintenCombo, FktvorneCombo, FkthintenCombo}) c->setEnabled(lights);
    if (lights) {
        pick(*BelVorneCombo, v107 / 16 - 1);
        pick(*BelHintenCombo, v108 / 16 - 1);
        pick(*FktvorneCombo, (v107 & 15) - 1);
        pick(*FkthintenCombo, (v108 & 15) - 1);
    } else {
        cv[107] = 0;
        cv[108] = 0;
    }

    // Shunting tango: CV135 not 0 switches it on and enables its three boxes.
    const bool tango = cvAt(cv, 135) != 0;
    Rangiertango_Chk->setValue(tango ? plat::vbChecked : plat::vbUnchecked);
    for (int n = 135; n <= 137; ++n) CV_Txt(n).setEnabled(tango);

    // Smoke generator: CV130's output (low nibble) and its start-up time (high nibble).
    refill(*AusgangRauchCombo, {}, QStringLiteral("Ausg."), 1, 7);
    refill(*AnfahrRauchCombo, {}, QStringLiteral(" "), 0, 15, QStringLiteral("s"));
    const int v130 = cvAt(cv, 130);
    const bool smoke = v130 != 0;
    Rauch_Chk->setValue(smoke ? plat::vbChecked : plat::vbUnchecked);
    if (smoke) {
        AusgangRauchCombo->setEnabled(true);
        AnfahrRauchCombo->setEnabled(true);
        pick(*AusgangRauchCombo, (v130 & 15) - 1);
        pick(*AnfahrRauchCombo, v130 / 16);
    } else {
        pick(*AusgangRauchCombo, -1);
        pick(*AnfahrRauchCombo, -1);
        AusgangRauchCombo->setEnabled(false);
        AnfahrRauchCombo->setEnabled(false);
    }
    for (int n = 131; n <= 134; ++n) CV_Txt(n).setEnabled(smoke);

    // Firebox: CV182's rhythm (low nibble) and brightness (bits 4..6).
    refill(*FeuerRythCombo, {}, QStringLiteral("Rythm. "), 0, 15);
    refill(*FeuerHellCombo, {}, QStringLiteral("Helligk. "), 0, 7);
    pick(*FeuerRythCombo, cvAt(cv, 182) & 15);
    pick(*FeuerHellCombo, (cvAt(cv, 182) / 16) & 7);

    // Light curves; 9 and above have no entry.
    for (int k = 0; k <= 7; ++k) {
        plat::ComboBox& c = *CV17xCombo[static_cast<std::size_t>(k)];
        refill(c, {QStringLiteral("-")}, QStringLiteral("Verlauf "), 1, 8);
        const int v = cvAt(cv, 170 + k) & 127;
        if (v < 9) pick(c, v);
    }
}

void CVWin::fillMappingGrid(const BlockArray& cv) {
    auto& f = prg_.Formular();
    for (int row = 33; row <= 46; ++row) {
        const bool first = row <= 38;
        const int bit = first ? row - 33 : row - 39;
        plat::CheckBox& shift = first ? CV100_Bit_Chk->at(bit) : CV101_Bit_Chk->at(bit);
        const int b = (cvAt(cv, first ? 100 : 101) >> bit) & 1;
        shift.setValue(b);
        f.CVWert_zu_Bitzeile(row, cvAt(cv, row), b);
        markRow(row, shift.Value() == plat::vbChecked);
    }
}

void CVWin::fillServos(const BlockArray& cv) {
    const bool g = prg_.Decoder().DecFlagG;
    // The large-scale decoders' extra functions.
    GDec_zusatzFkt_Frame->setVisible(g);
    if (g)
        for (int k = 0; k <= 3; ++k) pick(*CV19xCombo[static_cast<std::size_t>(k)], cvAt(cv, 191 + k));
    // Servo frames; a function number without an entry keeps no selection.
    auto function = [&](plat::ComboBox* c, int n) {
        if (cvAt(cv, n) < 29) pick(*c, cvAt(cv, n));
    };
    ServoFrame_G->setVisible(g);
    ServoFrame_N_H0->setVisible(!g);
    if (!g) {
        function(Servo1FktCombo, 167);
        function(Servo2FktCombo, 168);
        return;
    }
    function(CV166_G_Combo, 166);
    function(CV167_G_Combo, 167);
    function(CV216_G_Combo, 216);
    function(CV217_G_Combo, 217);
    for (int i = 0; i < 128; ++i) S1_OutOpt->at(i).setValue(false);
    const int servoCvs[] = {168, 169, 218, 219};
    for (int s = 0; s < 4; ++s) {
        const int v = cvAt(cv, servoCvs[s]);
        const int j = (v & 15) * 8 + v / 16;
        if (j >= 0 && j <= 31) S1_OutOpt->at(32 * s + j).setValue(true);
    }
}

void CVWin::fillLayout() {
    const auto& d = prg_.Decoder();
    // What every type starts from: both driving pages, all optional bits and the internal menu shown.
    CVTab->setTabEnabled(1, true);
    CVTab->setTabCaption(1, QStringLiteral("Fahren/Bremsen"));
    CVTab->setTabEnabled(2, true);
    CVTab->setTabCaption(2, QStringLiteral("Motor"));
    auto& cv12 = table_.array<plat::CheckBox>(QStringLiteral("CV12_Bit_Chk"));
    auto& cv50 = table_.array<plat::CheckBox>(QStringLiteral("CV50_Bit_Chk"));
    auto& cv166 = table_.array<plat::CheckBox>(QStringLiteral("CV166_Bit_Chk"));
    cv12.at(5).setVisible(true);
    for (int i = 5; i <= 7; ++i) cv50.at(i).setVisible(true);
    IntMenu->setVisible(true);
    // Driving types by their flags; a type without a drive loses both driving pages.
    if (!d.DecFlagNoDrive) {
        Analogbetrieb_Optionen_Frame->setVisible(d.DecFlagAnalog);
        Analogbetrieb_Frame->setVisible(d.DecFlagAnalog);
        cv12.at(5).setVisible(d.DecFlagCV12Bit5 != 0);
        for (int i = 5; i <= 7; ++i) cv50.at(i).setVisible(d.DecFlag64k);
        cv166.at(6).setVisible(d.DecFlag64k);
        cv166.at(7).setVisible(d.DecFlag64k);
        IntMenu->setVisible(d.DecFlag64k);
    } else {
        for (int t = 1; t <= 2; ++t) {
            CVTab->setTabEnabled(t, false);
            CVTab->setTabCaption(t, QStringLiteral("-"));
        }
        cv12.at(5).setVisible(false);
        for (int i = 5; i <= 7; ++i) cv50.at(i).setVisible(false);
        IntMenu->setVisible(false);
    }
    // CV12 bit 1 by its type flag, then the feature groups of the type.
    cv12.at(1).setVisible(d.DecFlagCV12Bit1);
    prg_.Formular().show_feature_groups();
}
