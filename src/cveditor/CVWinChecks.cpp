// The CV editor's guard layer: the value check of every CV box, the error list, the reset of the
// decoder's error display, the option interlocks and the combo boxes that keep a selection.
#include "app/MainWinMenus.h"
#include "cveditor/CVWin.h"
#include "cveditor/CvValues.h"
#include "platform/BoxMark.h"
#include "platform/Colors.h"

namespace {

// Fill colour that Fehler_löschen_But_Click gives the three CV30 shapes.
constexpr int kGrey = 0x808080;

}  // namespace

const QStringList& CVWin::checkedCombos() {
    // Twenty-four names, each looked up by ctl in wireChecks. Servo1FktCombo, Servo2FktCombo,
    // CV167_G_Combo and CV217_G_Combo are not among them.
    static const QStringList names = {
        "AnfahrRauchCombo", "AusgangRauchCombo", "BelHintenCombo", "BelVorneCombo", "CV148Combo",
        "CV149Combo",       "CV166_G_Combo",     "CV170Combo",     "CV171Combo",    "CV172Combo",
        "CV173Combo",       "CV174Combo",        "CV175Combo",     "CV176Combo",    "CV177Combo",
        "CV191_Combo",      "CV192_Combo",       "CV193_Combo",    "CV194_Combo",   "CV216_G_Combo",
        "FeuerHellCombo",   "FeuerRythCombo",    "FkthintenCombo", "FktvorneCombo",
    };
    return names;
}

void CVWin::wireChecks() {
    // Any change of a CV box runs the value check for that box's CV number.
    CV_TxtArray().Change = [this](int i) { CV_Txt_Change(i); };
    table_.array<plat::CheckBox>(QStringLiteral("CV27_Bit_Chk")).Click = [this](int i) { CV27_Bit_Chk_Click(i); };
    table_.array<plat::CheckBox>(QStringLiteral("CV50_Bit_Chk")).Click = [this](int i) { CV50_Bit_Chk_Click(i); };
    DecSperreChk->Click = [this] { DecSperreChk_Click(); };
    Rangiertango_Chk->Click = [this] { Rangiertango_Chk_Click(); };
    Rauch_Chk->Click = [this] { Rauch_Chk_Click(); };
    ZugseitigeBel_Chk->Click = [this] { ZugseitigeBel_Chk_Click(); };
    Fehler_löschen_But->Click = [this] { Fehler_löschen_But_Click(); };
    for (const QString& name : checkedCombos()) {
        plat::ComboBox* c = &ctl<plat::ComboBox>(name);
        // The lambda captures the combo itself, so each check works on its own box only.
        c->Change = [c] { MainWinMenus::check_listindex(*c); };
    }
}

// ---- values -----------------------------------------------------------------------------------------

void CVWin::CV_Txt_Change(int Index) {
    // Indices outside 0..256, and CVs without a box, are ignored, so CVErr is never written out of
    // range.
    if (Index < 0 || Index >= static_cast<int>(CVErr.size()) || !CV_TxtArray().exists(Index)) return;
    auto& box = CV_Txt(Index);
    // CVErr becomes 1 for a bad value and 0 for a good one. check_cv_err later turns these marks
    // into the list.
    CVErr[Index] = plat::markTyping(box, cvvalues::box_ok(Index, box.Text())) ? 0 : 1;
}

bool CVWin::check_cv_err() {
    // For example, marks at CV1 and CV17 give "1, 17". CVFehler is true exactly when the list is
    // non-empty.
    FehlerCVs = cvvalues::error_list(CVErr);
    CVFehler = !FehlerCVs.isEmpty();
    return CVFehler;
}

void CVWin::Fehler_löschen_But_Click() {
    // Only the display and the tick change here. The decoder's errors are cleared by cvwin_to_cv,
    // which writes 0 into CV30 on the next collect while ErrClrChk is ticked.
    for (int b = 0; b <= 2; ++b) CV30_Bit_Shape->at(b).setFillColor(kGrey);
    ErrClrChk->setValue(plat::vbChecked);
}

// ---- interlocks -------------------------------------------------------------------------------------

void CVWin::CV27_Bit_Chk_Click(int Index) {
    (void)Index;
    // Stopping by ABC on both rails leaves no direction to choose.
    const bool both = ctl<plat::CheckBox>(QStringLiteral("CV27_Bit_Chk"), 0).Value() == plat::vbChecked &&
                      ctl<plat::CheckBox>(QStringLiteral("CV27_Bit_Chk"), 1).Value() == plat::vbChecked;
    // With both boxes ticked, both direction options are disabled; unticking either enables them
    // again. Their selection stays as it was.
    ctl<plat::OptionButton>(QStringLiteral("CV27_Bit7_Opt"), 0).setEnabled(!both);
    ctl<plat::OptionButton>(QStringLiteral("CV27_Bit7_Opt"), 1).setEnabled(!both);
}

void CVWin::CV50_Bit_Chk_Click(int Index) {
    // SUSI is either an output or an input.
    if (Index != 4 && Index != 5) return;
    auto& bits = table_.array<plat::CheckBox>(QStringLiteral("CV50_Bit_Chk"));
    // Ticking one SUSI box unticks the other. Unticking leaves the other as it is, so both may end
    // up unticked.
    if (bits.at(Index).Value() == plat::vbChecked) bits.at(Index == 4 ? 5 : 4).setValue(plat::vbUnchecked);
}

void CVWin::DecSperreChk_Click() {
    const bool on = DecSperreChk->Value() == plat::vbChecked;
    CV_Txt(15).setEnabled(on);
    CV_Txt(16).setEnabled(on);
    // Turning the lock off disables both boxes and sets them to 1. cvwin_to_cv also writes 1 there
    // while the box is unticked.
    if (!on) {
        // Both lock CVs 1: the lock is off.
        CV_Txt(15).setText(QStringLiteral("1"));
        CV_Txt(16).setText(QStringLiteral("1"));
    }
}

void CVWin::Rangiertango_Chk_Click() {
    const bool on = Rangiertango_Chk->Value() == plat::vbChecked;
    // Only CV135 is reset; CV136 and CV137 keep their values but are disabled.
    if (!on) CV_Txt(135).setText(QStringLiteral("0"));
    for (int cv = 135; cv <= 137; ++cv) CV_Txt(cv).setEnabled(on);
}

void CVWin::Rauch_Chk_Click() {
    const bool on = Rauch_Chk->Value() == plat::vbChecked;
    if (on) {
        AusgangRauchCombo->setEnabled(true);
        AnfahrRauchCombo->setEnabled(true);
        // Turning smoke on selects the first entry of both combos, so cvwin_to_cv has an output
        // and a start-up time to store.
        AusgangRauchCombo->setListIndex(0);
        AnfahrRauchCombo->setListIndex(0);
    } else {
        // Turning smoke off clears the selections; cvwin_to_cv then writes 0 into CV130.
        AusgangRauchCombo->setListIndex(-1);
        AnfahrRauchCombo->setListIndex(-1);
        AusgangRauchCombo->setEnabled(false);
        AnfahrRauchCombo->setEnabled(false);
    }
    for (int cv = 131; cv <= 134; ++cv) CV_Txt(cv).setEnabled(on);
}

void CVWin::ZugseitigeBel_Chk_Click() {
    const bool on = ZugseitigeBel_Chk->Value() == plat::vbChecked;
    // This only enables or disables the combos and keeps their selections. While the box is
    // unticked, cvwin_to_cv writes 0 into CV107 and CV108.
    for (plat::ComboBox* c : {BelVorneCombo, BelHintenCombo, FktvorneCombo, FkthintenCombo}) c->setEnabled(on);
}
