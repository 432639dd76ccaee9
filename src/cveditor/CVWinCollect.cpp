// The CV editor's pages back into a CV image: the plain text, bit and option bindings of the page table,
// then the CVs that are computed from several controls or switched by a feature. Every value stored is
// one the decoder's byte can carry: a combo without a selection leaves its CV (or its nibble) alone.
#include "app/Program.h"
#include "app/Start.h"
#include "cveditor/CVWin.h"
#include "cveditor/CVWinTable.h"
#include "cveditor/Formular.h"
#include "cveditor/CvValues.h"
#include "update/Decoder.h"

#include <algorithm>

namespace {

int ticked(const plat::CheckBox& c) { return c.Value() == plat::vbChecked ? 1 : 0; }

// A combo that gives a nibble: nothing without a selection.
int nibble(const plat::ComboBox& c) { return std::max(c.ListIndex(), 0); }

// A combo that gives a whole CV: without a selection the CV stays as it was.
void fromCombo(const plat::ComboBox& c, int& cv) {
    if (c.ListIndex() >= 0) cv = c.ListIndex();
}

}  // namespace

void CVWin::cvwin_to_cv(BlockArray& cv) {
    auto box = [this](int n) { return cvvalues::box_number(CV_Txt(n).Text()); };

    // The analog option as a whole CV, before the bit boxes of CV102 set bits 2 to 4.
    {
        int selected = 0, which = -1;
        for (int i = 0; i <= 2; ++i)
            if (CV102_Bit01_Opt->at(i).Value()) ++selected, which = i;
        if (selected == 1) cv[102] = which;
    }

    // The boxes of the flagged CVs, then the plain bit and option bindings of the pages.
    const auto& flags = prg_.Start().CVTxtFlag;
    for (int n = 1; n <= 255; ++n)
        if (flags[n] == 1 && CV_TxtArray().exists(n)) cv[n] = box(n);
    collect_plain_bits(cv);

    // Mapping kind; with neither option selected the CV stays.
    if (CV96_opt->at(0).Value()) cv[96] = 0;
    else if (CV96_opt->at(1).Value()) cv[96] = 1;

    // Long address: the box holds the whole address ("-" counts as 0).
    const int address = box(17);
    cv[17] = 192 + address / 256;
    cv[18] = address % 256;

    // Decoder lock off: both lock CVs 1.
    if (!ticked(*DecSperreChk)) cv[15] = cv[16] = 1;

    // Function keys of the second and third delay set: "-" is 255.
    for (const auto& [c, n] : {std::pair{CV148Combo, 148}, std::pair{CV149Combo, 149}}) {
        const int i = c->ListIndex();
        if (i >= 0) cv[n] = i == 0 ? 255 : i - 1;
    }

    // Train-side lights: function (low nibble) and output (high nibble), each 1-based, so a combo without
    // a selection gives 0.
    if (ticked(*ZugseitigeBel_Chk)) {
        cv[107] = (FktvorneCombo->ListIndex() + 1) + 16 * (BelVorneCombo->ListIndex() + 1);
        cv[108] = (FkthintenCombo->ListIndex() + 1) + 16 * (BelHintenCombo->ListIndex() + 1);
    } else {
        cv[107] = cv[108] = 0;
    }

    // Shunting tango off: speed step 0.
    if (!ticked(*Rangiertango_Chk)) cv[135] = 0;

    // Smoke: output 1..7 in the low nibble, start-up seconds in the high one.
    cv[130] = ticked(*Rauch_Chk) ? (AusgangRauchCombo->ListIndex() + 1) + 16 * nibble(*AnfahrRauchCombo) : 0;

    // Firebox: rhythm, brightness and "immer Hell" rebuild the whole CV.
    cv[182] = 128 * ticked(*CV182_Bit7_Chk) + nibble(*FeuerRythCombo) + 16 * nibble(*FeuerHellCombo);

    // Light curves: the curve number, bit 7 from its box; without a curve chosen the number stays.
    for (int k = 0; k <= 7; ++k) {
        const int i = CV17xCombo[static_cast<std::size_t>(k)]->ListIndex();
        int& v = cv[170 + k];
        v = (i >= 0 ? i : (v & 127)) + 128 * ticked(CV17x_Bit7_Chk->at(k));
    }

    // "Err Clr": the next write clears the decoder's error memory.
    if (ticked(*ErrClrChk)) cv[30] = 0;

    // Simple function mapping: each row's shift bit, then the row's eight bits from its columns.
    cv[100] = cv[101] = 0;
    for (int row = 33; row <= 46; ++row) {
        const bool first = row <= 38;
        const int s = first ? ticked(CV100_Bit_Chk->at(row - 33)) : ticked(CV101_Bit_Chk->at(row - 39));
        if (first) cv[100] += s << (row - 33);
        else cv[101] += s << (row - 39);
        int v = 0;
        for (int b = 0; b <= 7; ++b) v += ticked(gridBox(row, b + 3 * s)) << b;
        cv[row] = v;
    }

    // Servos: the large-scale decoders' combos and output groups, else the two function combos.
    if (prg_.Decoder().DecFlagG) {
        for (int k = 0; k <= 3; ++k) fromCombo(*CV19xCombo[static_cast<std::size_t>(k)], cv[191 + k]);
        fromCombo(*CV166_G_Combo, cv[166]);
        fromCombo(*CV167_G_Combo, cv[167]);
        fromCombo(*CV216_G_Combo, cv[216]);
        fromCombo(*CV217_G_Combo, cv[217]);
        const int servoCv[4] = {168, 169, 218, 219};
        for (int s = 0; s < 4; ++s) {
            // The output's group of eight in the low nibble, its place in the group in the high one.
            int& v = cv[servoCv[s]];
            v = 0;
            for (int j = 0; j < 32; ++j) {
                if (S1_OutOpt->at(32 * s + j).Value()) {
                    v = 16 * (j % 8) + j / 8;
                    break;
                }
            }
        }
    } else {
        fromCombo(*Servo1FktCombo, cv[167]);
        fromCombo(*Servo2FktCombo, cv[168]);
    }

    // Constant braking distance: the box shows CV141 + CV142; each CV takes at most a byte.
    const int distance = box(141);
    cv[141] = std::min(distance, 255);
    cv[142] = std::clamp(distance - 255, 0, 255);
}

void CVWin::collect_plain_bits(BlockArray& cv) {
    for (const auto& e : table_.entries()) {
        if (!e.control) continue;
        switch (cvpage::bindOf(e.row)) {
        case cvpage::Bind::Bit:
            Formular::Chk_zu_CVBit(*static_cast<plat::CheckBox*>(e.control.data()), cv, e.row.cv, e.row.bit);
            break;
        case cvpage::Bind::OptPair:
            // Once per pair, at its element 0.
            if (e.row.index == 0) {
                auto& pair = table_.array<plat::OptionButton>(e.row.name);
                Formular::Opt_zu_CVBit(pair.at(0), pair.at(1), cv, e.row.cv, e.row.bit);
            }
            break;
        default: break;
        }
    }
}
