// The CV editor's guard layer: the value check of every CV box, the error list, the reset of the
// decoder's error display, the option interlocks and the combo boxes that keep a selection.
#include "app/MainWinMenus.h"
#include "cveditor/CVWin.h"
#include "cveditor/CvValues.h"
#include "platform/Colors.h"

namespace {

constexpr int kGrey = 0x808080;

}  // namespace

const QStringList& CVWin::checkedCombos() {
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
    arr<plat::TextBox>("CV_Txt").Change = [this](int i) { CV_Txt_Change(i); };
    arr<plat::CheckBox>("CV27_Bit_Chk").Click = [this](int i) { CV27_Bit_Chk_Click(i); };
    arr<plat::CheckBox>("CV50_Bit_Chk").Click = [this](int i) { CV50_Bit_Chk_Click(i); };
    if (auto* c = checkBox("DecSperreChk")) c->Click = [this] { DecSperreChk_Click(); };
    if (auto* c = checkBox("Rangiertango_Chk")) c->Click = [this] { Rangiertango_Chk_Click(); };
    if (auto* c = checkBox("Rauch_Chk")) c->Click = [this] { Rauch_Chk_Click(); };
    if (auto* c = checkBox("ZugseitigeBel_Chk")) c->Click = [this] { ZugseitigeBel_Chk_Click(); };
    if (auto* b = table_.get<plat::CommandButton>("Fehler_löschen_But")) b->Click = [this] { Fehler_löschen_But_Click(); };
    for (const QString& name : checkedCombos())
        if (auto* c = combo(name)) c->Change = [c] { MainWinMenus::check_listindex(*c); };
}

// ---- values -----------------------------------------------------------------------------------------

void CVWin::CV_Txt_Change(int Index) {
    if (Index < 0 || Index >= static_cast<int>(CVErr.size())) return;
    auto& box = CV_Txt(Index);
    const bool ok = cvvalues::box_ok(Index, box.Text());
    box.setForeColor(ok ? plat::vbBlack : plat::vbRed);
    CVErr[Index] = ok ? 0 : 1;
}

bool CVWin::check_cv_err() {
    FehlerCVs = cvvalues::error_list(CVErr);
    CVFehler = !FehlerCVs.isEmpty();
    return CVFehler;
}

void CVWin::Fehler_löschen_But_Click() {
    auto& shapes = arr<plat::Shape>("CV30_Bit_Shape");
    for (int b = 0; b <= 2; ++b)
        if (shapes.exists(b)) shapes(b).setFillColor(kGrey);
    if (auto* c = checkBox("ErrClrChk")) c->setValue(plat::vbChecked);
}

// ---- interlocks -------------------------------------------------------------------------------------

void CVWin::CV27_Bit_Chk_Click(int Index) {
    (void)Index;
    auto& bits = arr<plat::CheckBox>("CV27_Bit_Chk");
    auto& dir = arr<plat::OptionButton>("CV27_Bit7_Opt");
    if (!bits.exists(0) || !bits.exists(1) || !dir.exists(0) || !dir.exists(1)) return;
    // Stopping by ABC on both rails leaves no direction to choose.
    const bool both = bits(0).Value() == plat::vbChecked && bits(1).Value() == plat::vbChecked;
    dir(0).setEnabled(!both);
    dir(1).setEnabled(!both);
}

void CVWin::CV50_Bit_Chk_Click(int Index) {
    // SUSI is either an output or an input.
    if (Index != 4 && Index != 5) return;
    auto& bits = arr<plat::CheckBox>("CV50_Bit_Chk");
    const int other = Index == 4 ? 5 : 4;
    if (!bits.exists(Index) || !bits.exists(other)) return;
    if (bits(Index).Value() == plat::vbChecked) bits(other).setValue(plat::vbUnchecked);
}

void CVWin::DecSperreChk_Click() {
    auto* chk = checkBox("DecSperreChk");
    if (!chk) return;
    const bool on = chk->Value() == plat::vbChecked;
    CV_Txt(15).setEnabled(on);
    CV_Txt(16).setEnabled(on);
    if (!on) {
        // Both lock CVs 1: the lock is off.
        CV_Txt(15).setText(QStringLiteral("1"));
        CV_Txt(16).setText(QStringLiteral("1"));
    }
}

void CVWin::Rangiertango_Chk_Click() {
    auto* chk = checkBox("Rangiertango_Chk");
    if (!chk) return;
    const bool on = chk->Value() == plat::vbChecked;
    if (!on) CV_Txt(135).setText(QStringLiteral("0"));
    for (int cv = 135; cv <= 137; ++cv) CV_Txt(cv).setEnabled(on);
}

void CVWin::Rauch_Chk_Click() {
    auto* chk = checkBox("Rauch_Chk");
    auto* ausgang = combo("AusgangRauchCombo");
    auto* anfahr = combo("AnfahrRauchCombo");
    if (!chk || !ausgang || !anfahr) return;
    const bool on = chk->Value() == plat::vbChecked;
    if (on) {
        ausgang->setEnabled(true);
        anfahr->setEnabled(true);
        ausgang->setListIndex(0);
        anfahr->setListIndex(0);
    } else {
        ausgang->setListIndex(-1);
        anfahr->setListIndex(-1);
        ausgang->setEnabled(false);
        anfahr->setEnabled(false);
    }
    for (int cv = 131; cv <= 134; ++cv) CV_Txt(cv).setEnabled(on);
}

void CVWin::ZugseitigeBel_Chk_Click() {
    auto* chk = checkBox("ZugseitigeBel_Chk");
    if (!chk) return;
    const bool on = chk->Value() == plat::vbChecked;
    for (const char* name : {"BelVorneCombo", "BelHintenCombo", "FktvorneCombo", "FkthintenCombo"})
        if (auto* c = combo(QString::fromLatin1(name))) c->setEnabled(on);
}
