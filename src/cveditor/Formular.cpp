/*
 * Moves single CV bits between the editor's block arrays and its check boxes or option pairs, and
 * writes a CV value into the simple-mapping grid. It also keeps the feature-group visibility and
 * the mapping-mode enables of the editor and the mapping window in step with the decoder's flags.
 * The bit helpers are static and take the block as a parameter, while the other methods reach the
 * windows through Program.
 */
#include "cveditor/Formular.h"

#include "app/Program.h"
#include "cveditor/CVWin.h"
#include "cveditor/FunktionmappingWin.h"
#include "cveditor/CVWinTable.h"
#include "update/Decoder.h"

Formular::Formular(Program& prg) : prg_(prg) {}

namespace {

// The CV number must index the image; a bad one is a programming error, never a stray write.
bool validCv(int cvnr, int bit) {
    // A default BlockArray gives the size, so the check follows the array type and not a fixed
    // count.
    if (cvnr >= 0 && cvnr < static_cast<int>(BlockArray().size()) && bit >= 0 && bit <= 7) return true;
    plat::controlArrayIndexError(QStringLiteral("CVImage"), cvnr);
    return false;
}

}  // namespace

void Formular::CVBit_zu_Chk(plat::CheckBox& chk, const BlockArray& cv, int cvnr, int bit) {
    if (!validCv(cvnr, bit)) return;
    // Example: for bit 3, m = 8, and a CV value of 44 gives (44 & 8) / 8 = 1, so the box is
    // checked.
    const int m = 1 << bit;
    chk.setValue((cv[static_cast<std::size_t>(cvnr)] & m) / m);
}

void Formular::Chk_zu_CVBit(const plat::CheckBox& chk, BlockArray& cv, int cvnr, int bit) {
    if (!validCv(cvnr, bit)) return;
    const int m = 1 << bit;
    auto& v = cv[static_cast<std::size_t>(cvnr)];
    // 255 - m clears the bit and also drops anything above bit 7, and m is added back only when
    // the box is checked. For example, CV 44 with bit 3 unchecked becomes 36.
    v = (v & (255 - m)) + (chk.Value() == plat::vbChecked ? m : 0);
}

void Formular::CVBit_zu_Opt(plat::OptionButton& opt0, plat::OptionButton& opt1, const BlockArray& cv, int cvnr,
                            int bit) {
    if (!validCv(cvnr, bit)) return;
    const int m = 1 << bit;
    if (cv[static_cast<std::size_t>(cvnr)] & m) {
        opt0.setValue(false);
        opt1.setValue(true);
    } else {
        opt0.setValue(true);
        opt1.setValue(false);
    }
}

void Formular::Opt_zu_CVBit(const plat::OptionButton& opt0, const plat::OptionButton& opt1, BlockArray& cv, int cvnr,
                            int bit) {
    (void)opt0;  // neither selected counts as a clear bit
    if (!validCv(cvnr, bit)) return;
    const int m = 1 << bit;
    auto& v = cv[static_cast<std::size_t>(cvnr)];
    // Only opt1 decides: the bit is set exactly when opt1 is selected.
    v = (v & (255 - m)) + (opt1.Value() ? m : 0);
}

void Formular::CVWert_zu_Bitzeile(int row, int value, int half) {
    if (row < 33 || row > 46) {
        plat::controlArrayIndexError(QStringLiteral("CV_Bit0_Chk"), row);
        return;
    }
    auto& w = prg_.CVWin();
    // A half that is not 0 shifts the eight bits right by three columns. For example, value 5 with
    // half 1 ticks columns 3 and 5 and clears 4 and 6..10.
    const int offset = half == 0 ? 0 : 3;
    for (int b = 0; b <= 7; ++b) w.gridBox(row, b + offset).setValue((value >> b) & 1);
}

// The mapping window's output boxes follow the groups too; a window not made yet shows its groups when
// it first opens.
void Formular::Fm1_Sichtbar(bool visible) {
    prg_.CVWin().showFeatureGroup(cvpage::Fm1, visible);
    if (prg_.hasFunktionmappingWin()) prg_.FunktionmappingWin().showAusgangGroup(1, visible);
}

void Formular::Fm2_Sichtbar(bool visible) {
    prg_.CVWin().showFeatureGroup(cvpage::Fm2, visible);
    if (prg_.hasFunktionmappingWin()) prg_.FunktionmappingWin().showAusgangGroup(2, visible);
}

void Formular::Fm3_Sichtbar(bool visible) {
    prg_.CVWin().showFeatureGroup(cvpage::Fm3, visible);
    if (prg_.hasFunktionmappingWin()) prg_.FunktionmappingWin().showAusgangGroup(3, visible);
}

void Formular::show_feature_groups() {
    const auto& d = prg_.Decoder();
    // Showing all three groups first undoes any hiding left by an earlier decoder, so only the
    // current decoder's flags stay hidden.
    Fm1_Sichtbar(true);
    Fm2_Sichtbar(true);
    Fm3_Sichtbar(true);
    if (d.DecFlagFm1) Fm1_Sichtbar(false);
    if (d.DecFlagFm2) Fm2_Sichtbar(false);
    if (d.DecFlagFm3) Fm3_Sichtbar(false);
}

void Formular::set_cvwin_enables() {
    auto& w = prg_.CVWin();
    const bool g = prg_.Decoder().DecFlagG;
    auto apply = [&](bool simple) {
        w.ErwFctMappBut->setEnabled(!simple);
        w.FctMapEinfachFrame->setEnabled(simple);
        // In the simple mapping each row keeps its eight active columns usable and no others, so a
        // tick the collect would not read cannot be set.
        for (int row = 33; row <= 46; ++row) {
            // Rows 33..38 read CV100 bits 0..5, and rows 39..46 read CV101 bits 0..7.
            const bool upper = row <= 38 ? w.CV100_Bit_Chk->at(row - 33).Value() == plat::vbChecked
                                         : w.CV101_Bit_Chk->at(row - 39).Value() == plat::vbChecked;
            for (int k = 0; k <= 10; ++k) {
                // Columns 3..7 are active in every row, columns 0..2 only while the row's bit is
                // clear, and columns 8..10 only while it is set. The eight active columns are
                // therefore 0..7 or 3..10, the same columns CVWert_zu_Bitzeile writes for half 0
                // or a half that is not 0.
                const bool active = k >= 3 && k <= 7 ? true : (k < 3 ? !upper : upper);
                w.gridBox(row, k).setEnabled(simple && active);
            }
        }
        // The option's combos stay off while the option is off.
        const bool lights = simple && w.ZugseitigeBel_Chk->Value() == plat::vbChecked;
        w.ZugseitigeBel_Chk->setEnabled(simple);
        for (plat::ComboBox* c : {w.BelVorneCombo, w.BelHintenCombo, w.FktvorneCombo, w.FkthintenCombo})
            c->setEnabled(lights);
        for (int i = 0; i <= 7; ++i) w.CV101_Bit_Chk->at(i).setEnabled(simple);
        for (int i = 1; i <= 7; ++i) w.ctl<plat::CheckBox>(QStringLiteral("CV113_Bit_Chk"), i).setEnabled(simple);
        for (int i = 1; i <= 7; ++i) w.ctl<plat::CheckBox>(QStringLiteral("CV114_Bit_Chk"), i).setEnabled(simple);
        for (int i = 0; i <= 5; ++i) w.CV100_Bit_Chk->at(i).setEnabled(simple);
        w.GDec_ServoNFM_Frame->setVisible(simple);
        w.GDec_ServoerwFM_Frame->setVisible(!simple);
        if (g)
            for (plat::ComboBox* c : w.CV19xCombo) c->setEnabled(simple);
    };
    // When neither option reads as selected, nothing changes. If both did, the second call would
    // leave the extended mode's enables in place.
    if (w.CV96_opt->at(0).Value()) apply(true);
    if (w.CV96_opt->at(1).Value()) apply(false);
}
