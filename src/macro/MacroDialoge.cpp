/*
 * Modal question dialogs for the macro editor, each reading its preset from the shared
 * DialogVariablen and writing its answer back there. MacroDialoge creates each dialog on first use
 * and copies the caller's values into those variables. It then calls warte, which clears the
 * dialog's OK flag, runs voreinstellen, widens the form for its caption and waits in ShowAndWait.
 * A dialog's OKBut_Click stores the answer and calls answered, which sets that flag and hides the
 * form. Only when warte returns true are the variables copied back to the caller. Closing the
 * frame runs OK too, and stays refused while OK refuses.
 */
#include "macro/MacroDialoge.h"

#include "app/MainWin.h"
#include "app/Program.h"
#include "platform/BoxMark.h"
#include "platform/WindowWaits.h"

#include <QApplication>

#include <algorithm>
#include <vector>

namespace {

using plat::Kind;

// Captions such as "rückwärts" contain non-ASCII letters, so the literal is read as UTF-8.
QString s(const char* text) { return QString::fromUtf8(text); }

// The option of `array` that is selected, -1 for none.
template <class A>
int selectedIndex(A& array) {
    // The first option whose value is set wins, in the order the array lists its indexes.
    for (int i : array.indexes())
        if (array(i).Value()) return i;
    return -1;
}

template <class A>
void clearAll(A& array) {
    // Used before a preset so an option chosen the last time the dialog was shown does not stay
    // selected.
    for (int i : array.indexes()) array(i).setValue(false);
}

// A list index the combo has, else its first entry: a combo never stays without a selection.
void selectOrFirst(plat::ComboBox& combo, int index) {
    // With 8 entries, index 9 or -1 both select entry 0.
    combo.setListIndex(index >= 0 && index < combo.ListCount() ? index : 0);
}

}  // namespace

// ---- what the dialogs share -------------------------------------------------------------------------------

MacroDialog::MacroDialog(Program& prg, DialogVariablen& v, plat::Form* owner, const QString& name,
                         const QString& caption)
    : plat::Form(owner), prg_(prg), v_(v) {
    setDialogWindow();  // kept above the editor that waits for it
    setObjectName(name);
    setCaption(caption);
    // With key preview the form sees F1 whichever control has focus, and Form_KeyUp passes it on
    // to the main window's help.
    setKeyPreview(true);
    setHelpContextID(kHilfe);
}

void MacroDialog::Form_KeyUp(int& keyCode, int shift) {
    (void)shift;
    prg_.MainWin().help_f1(*this, keyCode);
}

// The frame's close answers like OK; while OK refuses, the dialog stays open.
void MacroDialog::Form_QueryUnload(int& cancel, int unloadMode) {
    (void)unloadMode;
    // OK may return early without answering (no kind chosen, a number out of range). The flag then
    // stays false and the close is cancelled.
    OKBut_Click();
    if (!okFlag()) cancel = 1;
}

void MacroDialog::captionPlatz() {
    // Both widths are in pixels; half their difference becomes a shift in twips, the unit Left
    // uses. Example: caption needs 300 px, form is 240 px, so each control moves right by 30 px
    // worth of twips.
    const int need = plat::titleBarWidth(Caption(), QApplication::font());
    const int shift = static_cast<int>(plat::twipsFromPixels((need - width()) / 2));
    if (shift <= 0) return;
    // Only the controls placed on the form itself: those inside a frame move with it.
    for (QWidget* child : findChildren<QWidget*>()) {
        auto* c = dynamic_cast<plat::Control*>(child);
        if (!c) continue;
        // A control is on the form only when no Control stands between it and the form; a frame's
        // children are skipped, since shifting the frame already moves them.
        bool onForm = true;
        for (QWidget* w = c->parentWidget(); w && w != this; w = w->parentWidget())
            if (dynamic_cast<plat::Control*>(w)) onForm = false;
        if (onForm) c->setLeft(c->Left() + shift);
    }
    // Resized after the shift, so the old layout sits centred in the wider form.
    resize(need, height());
}

void MacroDialog::answered(bool& flag) {
    // The flag is set before hiding, so whoever waits on it sees an answer once the form is gone.
    flag = true;
    Hide();
}

// ---- label ------------------------------------------------------------------------------------------------

Quandrix_Marke::Quandrix_Marke(Program& prg, DialogVariablen& v, plat::Form* owner)
    : MacroDialog(prg, v, owner, QStringLiteral("Quandrix_Marke"), QStringLiteral("Marke:")),
      Marke(this, QStringLiteral("Marke")),
      OKBut(this, QStringLiteral("OKBut"), QStringLiteral("OK")) {
    const char* const captions[] = {"1", "2", "3", "Start"};
    // Options sit 720 twips apart from left 240: "1" at 240, "3" at 1680, and "Start" at 2400,
    // made wider for its longer caption.
    for (int i = 0; i < 4; ++i) Marke.Load(i, s(captions[i])).Move(240 + i * 720, 240, i == 3 ? 900 : 600, 300);
    OKBut.Move(1080, 780, 1200, 400);
    OKBut.Click = [this] { OKBut_Click(); };
    setDefaultButton(&OKBut);
    setClientSize(3360, 1380);
}

void Quandrix_Marke::voreinstellen() {
    clearAll(Marke);
    // Marke_Nr 1..4 maps to options 0..3. A disabled Start is not preselected, which leaves no
    // option selected.
    const int i = v_.Marke_Nr - 1;
    if (i >= 0 && i <= 3 && Marke(i).Enabled()) Marke(i).setValue(true);
}

void Quandrix_Marke::OKBut_Click() {
    const int i = selectedIndex(Marke);
    // With nothing selected, the preset Marke_Nr stays and the dialog still answers.
    if (i >= 0) v_.Marke_Nr = i + 1;
    answered(v_.Marke_OK);
}

// ---- condition --------------------------------------------------------------------------------------------

namespace {

constexpr int kZeile = 480;  // one condition kind per row
constexpr int kOben = 120;
constexpr int kBoxLeft = 6480;

// Kind 1's row starts at 120 and kind 3's at 1080; every control of a kind is placed relative to
// its row.
int zeileTop(int k) { return kOben + (k - 1) * kZeile; }
// The number box of kind k (8..11 -> 0..3, 13 -> 5); -1 for none.
int boxOf(int k) {
    // Only kinds whose number is typed into a box get one; the box index is the kind minus 8.
    const macro::Bedingungsart* a = macro::bedingung_art(k);
    return a && a->zahl == macro::Eingabe::Box ? k - 8 : -1;
}
bool mitZustand(int k) { return macro::bedingung_art(k) && macro::bedingung_art(k)->mitZustand; }
bool mitListe(int k) { return macro::bedingung_art(k) && macro::bedingung_art(k)->zahl == macro::Eingabe::Liste; }

std::vector<plat::ControlRow> paraRows() {
    std::vector<plat::ControlRow> rows;
    for (int k = 1; k <= macro::kBedingungen; ++k) {
        const int top = zeileTop(k);
        // The option's array index is the kind number itself, so BedingungOpt(k) is kind k.
        rows.push_back({.kind = Kind::OptionButton, .name = "BedingungOpt", .index = k, .at = {120, top + 60, 3480, 300},
                        .caption = macro::bedingung_caption(k)});
        if (mitZustand(k)) {
            const QString frame = QStringLiteral("Frame") + QString::number(k);
            rows.push_back({.kind = Kind::Frame, .name = frame, .at = {3720, top, 2640, 450}});
            // Kind k owns state options 2k-2 (first state) and 2k-1 (second state); they are
            // placed relative to their frame, not the form.
            for (int z = 0; z <= 1; ++z)
                rows.push_back({.kind = Kind::OptionButton, .name = "Zustand", .index = 2 * k - 2 + z, .in = frame,
                                .at = {120 + z * 1260, 90, 1200, 285}, .caption = macro::zustand_caption(k, z)});
        }
        if (const int b = boxOf(k); b >= 0)
            rows.push_back({.kind = Kind::TextBox, .name = "ParaTxt", .index = b, .at = {kBoxLeft, top + 60, 780, 315},
                            .caption = "-"});
        if (mitListe(k))
            rows.push_back({.kind = Kind::ComboBox, .name = "VarNrCombo", .at = {kBoxLeft, top + 60, 780, 315},
                            .style = plat::vbComboDropdownList});
        // Separators between the kinds.
        if (k < macro::kBedingungen)
            rows.push_back({.kind = Kind::Line, .name = QStringLiteral("Line") + QString::number(k),
                            .at = {120, top + kZeile - 8, 7260, top + kZeile - 8}});
    }
    // The OK button goes on the row after the last kind.
    const int unten = zeileTop(macro::kBedingungen + 1) + 60;
    rows.push_back({.kind = Kind::CommandButton, .name = "OKBut", .at = {3060, unten, 1200, 400}, .caption = "OK"});
    return rows;
}

plat::ControlTable* paraTable(QWidget* form) {
    // The controls are made from the rows; the dialog's members then look them up in this table by
    // name and index.
    auto* t = new plat::ControlTable(form);
    const std::vector<plat::ControlRow> rows = paraRows();
    t->build(rows);
    return t;
}

}  // namespace

Quandrix_ParaWin::Quandrix_ParaWin(Program& prg, DialogVariablen& v, plat::Form* owner)
    : MacroDialog(prg, v, owner, QStringLiteral("Quandrix_ParaWin"), QStringLiteral("-")),
      table_(paraTable(this)),
      BedingungOpt(table_->array<plat::OptionButton>("BedingungOpt")),
      Zustand(table_->array<plat::OptionButton>("Zustand")),
      ParaTxt(table_->array<plat::TextBox>("ParaTxt")),
      VarNrCombo(*table_->get<plat::ComboBox>("VarNrCombo")),
      OKBut(*table_->get<plat::CommandButton>("OKBut")) {
    // The array handlers receive the index of the control that fired, here the kind number.
    BedingungOpt.Click = [this](int k) { BedingungOpt_Click(k); };
    ParaTxt.Change = [this](int i) { ParaTxt_Change(i); };
    VarNrCombo.Change = [this] { VarNrCombo_Change(); };
    OKBut.Click = [this] { OKBut_Click(); };
    setDefaultButton(&OKBut);
    // Height runs to the row below the last kind plus room for the OK button.
    setClientSize(7500, zeileTop(macro::kBedingungen + 1) + 600);
}

Quandrix_ParaWin::~Quandrix_ParaWin() = default;

int Quandrix_ParaWin::gewaehlt() {
    for (int k = 1; k <= macro::kBedingungen; ++k)
        if (BedingungOpt.exists(k) && BedingungOpt(k).Value()) return k;
    return 0;
}

void Quandrix_ParaWin::voreinstellen() {
    clearAll(BedingungOpt);
    // Every state option starts disabled; only the preset kind's pair is enabled again further
    // down.
    for (int i : Zustand.indexes()) {
        Zustand(i).setValue(false);
        Zustand(i).setEnabled(false);
    }
    for (int b : ParaTxt.indexes()) {
        ParaTxt(b).setText(QStringLiteral("-"));
        ParaTxt(b).setEnabled(false);
        ParaTxt(b).setForeColor(plat::vbBlack);  // nothing to check while no kind uses the box
    }
    VarNrCombo.setEnabled(true);
    VarNrCombo.Clear();
    // The combo is refilled each time with 0..kMaxVariable, so list index n stands for flag number
    // n.
    for (int n = 0; n <= macro::kMaxVariable; ++n) VarNrCombo.AddItem(QString::number(n));
    // The flag list keeps a selection: the preset's flag, else the first.
    const int k = v_.Para_Bedingung;
    selectOrFirst(VarNrCombo, mitListe(k) ? v_.Para_Wert : 0);
    // A kind this command cannot take (the caller disabled it) is no preset.
    if (k < 1 || k > macro::kBedingungen || !BedingungOpt(k).Enabled()) return;
    BedingungOpt(k).setValue(true);
    if (mitZustand(k)) {
        Zustand(2 * k - 2).setEnabled(true);
        Zustand(2 * k - 1).setEnabled(true);
        // Para_Zustand 1 selects the pair's second option; any other value selects the first.
        Zustand(v_.Para_Zustand == 1 ? 2 * k - 1 : 2 * k - 2).setValue(true);
    }
    if (const int b = boxOf(k); b >= 0) {
        ParaTxt(b).setText(QString::number(v_.Para_Wert));
        ParaTxt(b).setEnabled(true);
        // Run once by hand so the preset number is checked against this kind's range straight
        // away.
        ParaTxt_Change(b);
    }
}

void Quandrix_ParaWin::BedingungOpt_Click(int k) {
    // Clicking a kind disables the other kinds' state options and boxes but leaves their texts as
    // they are.
    for (int i : Zustand.indexes()) Zustand(i).setEnabled(false);
    for (int b : ParaTxt.indexes()) ParaTxt(b).setEnabled(false);
    if (mitZustand(k)) {
        Zustand(2 * k - 2).setEnabled(true);
        Zustand(2 * k - 1).setEnabled(true);
    }
    if (mitListe(k)) VarNrCombo.setEnabled(true);
    if (const int b = boxOf(k); b >= 0) {
        ParaTxt(b).setEnabled(true);
        ParaTxt_Change(b);  // "-" or a number out of this kind's range shows red at once
    }
}

void Quandrix_ParaWin::ParaTxt_Change(int i) {
    // Inverse of boxOf: box 0 is kind 8, box 5 is kind 13.
    const int k = i + 8;
    plat::markTyping(ParaTxt(i), macro::zahl_min(k), macro::zahl_max(k));
}

void Quandrix_ParaWin::VarNrCombo_Change() { MainWinMenus::check_listindex(VarNrCombo); }

void Quandrix_ParaWin::OKBut_Click() {
    const int k = gewaehlt();
    if (k == 0) return;  // no kind chosen: no answer yet
    int zustand = 0;
    // A selected second option of kind k's pair means state 1; otherwise state 0.
    if (mitZustand(k) && Zustand(2 * k - 1).Value()) zustand = 1;
    int wert = 0;
    if (mitListe(k)) {
        // A list index of -1 (no selection) is taken as flag 0.
        wert = std::max(0, VarNrCombo.ListIndex());
    } else if (const int b = boxOf(k); b >= 0) {
        // Red: not taken.
        if (!plat::TypedNumberIn(ParaTxt(b).Text(), macro::zahl_min(k), macro::zahl_max(k), wert)) return;
    }
    // The texts are built from the checked values and the command that was preset. Nothing is
    // stored before every check has passed, so a refused OK leaves the variables unchanged.
    const macro::ParaTexte t = macro::bedingung_texte(k, zustand, wert, v_.Para_Befehl);
    v_.Para_Bedingung = k;
    v_.Para_Zustand = zustand;
    v_.Para_Wert = wert;
    v_.Para_Text = t.Text;
    v_.Para_Beschreibung = t.Beschreibung;
    answered(v_.Para_OK);
}

// ---- set flag ---------------------------------------------------------------------------------------------

Quandrix_Variable::Quandrix_Variable(Program& prg, DialogVariablen& v, plat::Form* owner)
    : MacroDialog(prg, v, owner, QStringLiteral("Quandrix_Variable"), QStringLiteral("Variable setzen")),
      Label1(this, QStringLiteral("Label1"), QStringLiteral("Variable:")),
      VarNrCombo(this, QStringLiteral("VarNrCombo"), plat::vbComboDropdownList),
      VarVal(this, QStringLiteral("VarVal")),
      OKBut(this, QStringLiteral("OKBut"), QStringLiteral("OK")) {
    Label1.Move(240, 270, 1020, 255);
    VarNrCombo.Move(1260, 240, 1560, 315);
    VarVal.Load(0, QStringLiteral("= 0")).Move(3000, 120, 900, 285);
    VarVal.Load(1, QStringLiteral("= 1")).Move(3000, 420, 900, 285);
    OKBut.Move(1500, 900, 1200, 400);
    VarNrCombo.Change = [this] { VarNrCombo_Change(); };
    OKBut.Click = [this] { OKBut_Click(); };
    setDefaultButton(&OKBut);
    setClientSize(4140, 1500);
}

void Quandrix_Variable::voreinstellen() {
    clearAll(VarVal);
    // Only 0 or 1 preselect an option; any other preset leaves both clear.
    if (v_.Var_Wert == 0 || v_.Var_Wert == 1) VarVal(v_.Var_Wert).setValue(true);
    VarNrCombo.Clear();
    // Entry n reads "Variable n", so the list index is the flag number.
    for (int n = 0; n <= macro::kMaxVariable; ++n) VarNrCombo.AddItem(QStringLiteral("Variable ") + QString::number(n));
    selectOrFirst(VarNrCombo, v_.Var_Nr);
}

void Quandrix_Variable::OKBut_Click() {
    if (const int i = selectedIndex(VarVal); i >= 0) v_.Var_Wert = i;
    // No selection in the combo counts as flag 0.
    v_.Var_Nr = std::max(0, VarNrCombo.ListIndex());
    answered(v_.Var_OK);
}

void Quandrix_Variable::VarNrCombo_Change() { MainWinMenus::check_listindex(VarNrCombo); }

// ---- direction --------------------------------------------------------------------------------------------

Quandrix_Dir::Quandrix_Dir(Program& prg, DialogVariablen& v, plat::Form* owner)
    : MacroDialog(prg, v, owner, QStringLiteral("Quandrix_Dir"), QStringLiteral("Fahrtrichtung:")),
      Dir(this, QStringLiteral("Dir")),
      OKBut(this, QStringLiteral("OKBut"), QStringLiteral("OK")) {
    const char* const captions[] = {"rückwärts", "vorwärts", "umkehren"};
    for (int i = 0; i < 3; ++i) Dir.Load(i, s(captions[i])).Move(360, 180 + i * 360, 1800, 300);
    OKBut.Move(720, 1380, 1200, 400);
    OKBut.Click = [this] { OKBut_Click(); };
    setDefaultButton(&OKBut);
    setClientSize(2640, 1980);
}

void Quandrix_Dir::voreinstellen() {
    clearAll(Dir);
    // A preset outside 0..2 leaves all three directions clear; OK then keeps the preset value.
    if (v_.Dir_Wert >= 0 && v_.Dir_Wert <= 2) Dir(v_.Dir_Wert).setValue(true);
}

void Quandrix_Dir::OKBut_Click() {
    if (const int i = selectedIndex(Dir); i >= 0) v_.Dir_Wert = i;
    answered(v_.Dir_OK);
}

// ---- speed step -------------------------------------------------------------------------------------------

Quandrix_Speed::Quandrix_Speed(Program& prg, DialogVariablen& v, plat::Form* owner)
    : MacroDialog(prg, v, owner, QStringLiteral("Quandrix_Speed"), QStringLiteral("Fahrstufe ändern:")),
      Label1(this, QStringLiteral("Label1"), QStringLiteral("Fahrstufenwert:")),
      FstTxt(this, QStringLiteral("FstTxt")),
      OKBut(this, QStringLiteral("OKBut"), QStringLiteral("OK")) {
    Label1.Move(240, 270, 1440, 255);
    FstTxt.Move(1740, 240, 900, 315);
    OKBut.Move(840, 840, 1200, 400);
    FstTxt.Change = [this] { FstTxt_Change(); };
    OKBut.Click = [this] { OKBut_Click(); };
    setDefaultButton(&OKBut);
    setClientSize(2880, 1440);
}

void Quandrix_Speed::voreinstellen() {
    FstTxt.setText(QString::number(v_.Speed_Wert));
    FstTxt_Change();
}

void Quandrix_Speed::FstTxt_Change() {
    plat::markTyping(FstTxt, 0, macro::kMaxFahrstufe);
}

void Quandrix_Speed::OKBut_Click() {
    int wert = 0;
    // TypedNumberIn accepts only a number within 0..kMaxFahrstufe; anything else keeps the dialog
    // open and Speed_Wert unchanged.
    if (!plat::TypedNumberIn(FstTxt.Text(), 0, macro::kMaxFahrstufe, wert)) return;  // red: the dialog stays open
    v_.Speed_Wert = wert;
    answered(v_.Speed_OK);
}

// ---- output or function -----------------------------------------------------------------------------------

Quandrix_AusgFkt::Quandrix_AusgFkt(Program& prg, DialogVariablen& v, plat::Form* owner)
    : MacroDialog(prg, v, owner, QStringLiteral("Quandrix_AusgFkt"), QStringLiteral("Ausgang ändern")),
      AusFktNrCombo(this, QStringLiteral("AusFktNrCombo"), plat::vbComboDropdownList),
      Zstd(this, QStringLiteral("Zstd")),
      OKBut(this, QStringLiteral("OKBut"), QStringLiteral("OK")) {
    AusFktNrCombo.Move(240, 240, 1680, 315);
    const char* const captions[] = {"aus", "ein", "umkehren"};
    for (int i = 0; i < 3; ++i) Zstd.Load(i, s(captions[i])).Move(2160, 120 + i * 330, 1440, 285);
    OKBut.Move(1200, 1260, 1200, 400);
    AusFktNrCombo.Change = [this] { AusFktNrCombo_Change(); };
    OKBut.Click = [this] { OKBut_Click(); };
    setDefaultButton(&OKBut);
    setClientSize(3720, 1860);
}

void Quandrix_AusgFkt::voreinstellen() {
    // Modus 1 means function; any other value is treated as output.
    const bool funktion = v_.AusgFkt_Modus == 1;
    setCaption(funktion ? QStringLiteral("Funktion ändern") : QStringLiteral("Ausgang ändern"));
    AusFktNrCombo.Clear();
    const QString name = funktion ? QStringLiteral("Funktion") : QStringLiteral("Ausgang");
    // The list length depends on the mode, so a preset number beyond the list falls back to entry
    // 0.
    for (int n = 0; n <= (funktion ? macro::kMaxFunktion : macro::kMaxAusgang); ++n) AusFktNrCombo.AddItem(name + QString::number(n));
    selectOrFirst(AusFktNrCombo, v_.AusgFkt_Nr);
    clearAll(Zstd);
    if (v_.AusgFkt_Zustand >= 0 && v_.AusgFkt_Zustand <= 2) Zstd(v_.AusgFkt_Zustand).setValue(true);
}

void Quandrix_AusgFkt::OKBut_Click() {
    if (const int i = selectedIndex(Zstd); i >= 0) v_.AusgFkt_Zustand = i;
    v_.AusgFkt_Nr = std::max(0, AusFktNrCombo.ListIndex());
    answered(v_.AusgFkt_OK);
}

void Quandrix_AusgFkt::AusFktNrCombo_Change() { MainWinMenus::check_listindex(AusFktNrCombo); }

// ---- freeze -----------------------------------------------------------------------------------------------

Quandrix_Freeze::Quandrix_Freeze(Program& prg, DialogVariablen& v, plat::Form* owner)
    : MacroDialog(prg, v, owner, QStringLiteral("Quandrix_Freeze"), QStringLiteral("Einfrieren von")),
      FrChk(this, QStringLiteral("FrChk")),
      OKBut(this, QStringLiteral("OKBut"), QStringLiteral("OK")) {
    const char* const captions[] = {"Fahrstufe", "Fahrtrichtung", "Funktionen"};
    for (int i = 0; i < 3; ++i) FrChk.Load(i, s(captions[i])).Move(360, 180 + i * 360, 2160, 300);
    OKBut.Move(840, 1380, 1200, 400);
    OKBut.Click = [this] { OKBut_Click(); };
    setDefaultButton(&OKBut);
    setClientSize(2880, 1980);
}

void Quandrix_Freeze::voreinstellen() {
    // Bit i drives check box i: bits 5 (binary 101) check Fahrstufe and Funktionen and leave
    // Fahrtrichtung clear.
    for (int i = 0; i < 3; ++i) FrChk(i).setValue((v_.Freeze_Bits >> i) & 1 ? plat::vbChecked : plat::vbUnchecked);
}

void Quandrix_Freeze::OKBut_Click() {
    int bits = 0;
    for (int i = 0; i < 3; ++i)
        if (FrChk(i).Value() == plat::vbChecked) bits |= 1 << i;
    v_.Freeze_Bits = bits;
    answered(v_.Freeze_OK);
}

// ---- the questions ----------------------------------------------------------------------------------------

MacroDialoge::MacroDialoge(Program& prg, plat::Form& owner) : prg_(prg), owner_(owner) {}

MacroDialoge::~MacroDialoge() = default;

template <class D>
D& MacroDialoge::make(std::unique_ptr<D>& slot) {
    // The first request creates the dialog and later ones reuse it; every dialog gets the same
    // DialogVariablen v by reference.
    if (!slot) slot = std::make_unique<D>(prg_, v, &owner_);
    return *slot;
}

Quandrix_Marke& MacroDialoge::marke_win() { return make(marke_); }
Quandrix_ParaWin& MacroDialoge::para_win() { return make(para_); }
Quandrix_Variable& MacroDialoge::variable_win() { return make(variable_); }
Quandrix_Dir& MacroDialoge::dir_win() { return make(dir_); }
Quandrix_Speed& MacroDialoge::speed_win() { return make(speed_); }
Quandrix_AusgFkt& MacroDialoge::ausgfkt_win() { return make(ausgfkt_); }
Quandrix_Freeze& MacroDialoge::freeze_win() { return make(freeze_); }

bool MacroDialoge::warte(MacroDialog& dialog, bool& flag) {
    // Cleared before showing, so only an OK given during this show counts as an answer.
    flag = false;
    dialog.voreinstellen();  // may set the caption (output or function)
    // Run after the preset, so the caption measured is the one this show displays.
    dialog.captionPlatz();
    return plat::ShowAndWait(prg_.pump(), dialog, flag);
}

bool MacroDialoge::marke(int& nr, bool startWaehlbar) {
    auto& d = marke_win();
    // Start is offered only when the caller allows it; a disabled Start is then not preselected
    // either.
    d.Marke(3).setEnabled(startWaehlbar);
    v.Marke_Nr = nr;
    if (!warte(d, v.Marke_OK)) return false;
    nr = v.Marke_Nr;
    return true;
}

void MacroDialoge::vorgeben(const macro::ParaFrage& f) {
    v.Para_Bedingung = f.Bedingung;
    v.Para_Zustand = f.Zustand;
    v.Para_Wert = f.Wert;
    v.Para_Befehl = f.Befehl;
}

void MacroDialoge::alle_beantworten() {
    // Marks every question as answered at once by setting all seven OK flags.
    v.Marke_OK = v.Para_OK = v.Var_OK = v.Dir_OK = v.Speed_OK = v.AusgFkt_OK = v.Freeze_OK = true;
}

bool MacroDialoge::bedingung(macro::ParaFrage& f) {
    auto& d = para_win();
    d.setCaption(f.Caption);
    // Options 13 and 14 are switched per call; voreinstellen takes no preset of a kind that is
    // disabled.
    d.BedingungOpt(13).setEnabled(f.zeitWaehlbar);
    d.BedingungOpt(14).setEnabled(f.immerWaehlbar);
    // Must come before warte, because voreinstellen reads these values to preset the dialog.
    vorgeben(f);
    if (!warte(d, v.Para_OK)) return false;
    // The question is updated only after an answer; on false it keeps its old values.
    f.Bedingung = v.Para_Bedingung;
    f.Zustand = v.Para_Zustand;
    f.Wert = v.Para_Wert;
    return true;
}

bool MacroDialoge::variable(int& nr, int& wert) {
    v.Var_Nr = nr;
    v.Var_Wert = wert;
    if (!warte(variable_win(), v.Var_OK)) return false;
    nr = v.Var_Nr;
    wert = v.Var_Wert;
    return true;
}

bool MacroDialoge::richtung(int& wert) {
    v.Dir_Wert = wert;
    if (!warte(dir_win(), v.Dir_OK)) return false;
    wert = v.Dir_Wert;
    return true;
}

bool MacroDialoge::fahrstufe(int& wert) {
    v.Speed_Wert = wert;
    if (!warte(speed_win(), v.Speed_OK)) return false;
    wert = v.Speed_Wert;
    return true;
}

bool MacroDialoge::ausgang_funktion(int modus, int& nr, int& zustand) {
    v.AusgFkt_Modus = modus;
    v.AusgFkt_Nr = nr;
    v.AusgFkt_Zustand = zustand;
    if (!warte(ausgfkt_win(), v.AusgFkt_OK)) return false;
    nr = v.AusgFkt_Nr;
    zustand = v.AusgFkt_Zustand;
    return true;
}

bool MacroDialoge::einfrieren(int& bits) {
    v.Freeze_Bits = bits;
    if (!warte(freeze_win(), v.Freeze_OK)) return false;
    bits = v.Freeze_Bits;
    return true;
}
