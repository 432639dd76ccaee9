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
#include <optional>

namespace {

class Collect {
public:
    Collect(plat::ControlTable& t, BlockArray& cv) : t_(t), cv_(cv) {}

    // A check box's value (0 when the window lacks it).
    int chk(const QString& name) const {
        auto* c = t_.get<plat::CheckBox>(name);
        return c && c->Value() == plat::vbChecked ? 1 : 0;
    }
    int chk(const QString& name, int i) {
        auto& a = t_.array<plat::CheckBox>(name);
        return a.exists(i) && a(i).Value() == plat::vbChecked ? 1 : 0;
    }
    bool opt(const QString& name, int i) {
        auto& a = t_.array<plat::OptionButton>(name);
        return a.exists(i) && a(i).Value();
    }
    // A combo's ListIndex; -1 without a selection or without the combo.
    int combo(const QString& name) const {
        auto* c = t_.get<plat::ComboBox>(name);
        return c ? c->ListIndex() : -1;
    }
    // The number in a CV box; none when the window lacks the box.
    std::optional<int> box(int n) {
        auto& a = t_.array<plat::TextBox>(QStringLiteral("CV_Txt"));
        if (!a.exists(n)) return std::nullopt;
        return cvvalues::box_number(a(n).Text());
    }
    // One bit of a CV; the bits above the byte are dropped.
    void bit(int n, int b, int v) {
        const int m = 1 << b;
        cv_[n] = (cv_[n] & (255 - m)) + v * m;
    }

    plat::ControlTable& t_;
    BlockArray& cv_;
};

// A combo that gives a nibble: nothing without a selection.
int nibble(int listIndex) { return std::max(listIndex, 0); }

}  // namespace

void CVWin::cvwin_to_cv(BlockArray& cv) {
    Collect c(table_, cv);
    const bool g = prg_.Decoder().DecFlagG;

    // The analog option as a whole CV, before the bit boxes of CV102 set bits 2 to 4.
    {
        int selected = 0, which = -1;
        for (int i = 0; i <= 2; ++i)
            if (c.opt(QStringLiteral("CV102_Bit01_Opt"), i)) ++selected, which = i;
        if (selected == 1) cv[102] = which;
    }

    // The boxes of the flagged CVs, then the plain bit and option bindings of the pages.
    const auto& flags = prg_.Start().CVTxtFlag;
    for (int n = 1; n <= 255; ++n)
        if (flags[n] == 1)
            if (const auto v = c.box(n)) cv[n] = *v;
    collect_plain_bits(cv);

    // Mapping kind.
    if (c.opt(QStringLiteral("CV96_opt"), 0)) cv[96] = 0;
    else if (c.opt(QStringLiteral("CV96_opt"), 1)) cv[96] = 1;

    // Long address: the box holds the whole address ("-" counts as 0).
    if (const auto a = c.box(17)) {
        cv[17] = 192 + *a / 256;
        cv[18] = *a % 256;
    }

    // Decoder lock off: both lock CVs 1.
    if (table_.get<plat::CheckBox>(QStringLiteral("DecSperreChk")) && !c.chk(QStringLiteral("DecSperreChk")))
        cv[15] = cv[16] = 1;

    // Function keys of the second and third delay set: "-" is 255.
    for (const auto& [name, n] : {std::pair{QStringLiteral("CV148Combo"), 148}, std::pair{QStringLiteral("CV149Combo"), 149}}) {
        const int i = c.combo(name);
        if (i >= 0) cv[n] = i == 0 ? 255 : i - 1;
    }

    // Train-side lights: function (low nibble) and output (high nibble), each 1-based.
    if (table_.get<plat::CheckBox>(QStringLiteral("ZugseitigeBel_Chk"))) {
        if (c.chk(QStringLiteral("ZugseitigeBel_Chk"))) {
            cv[107] = (c.combo(QStringLiteral("FktvorneCombo")) + 1) + 16 * (c.combo(QStringLiteral("BelVorneCombo")) + 1);
            cv[108] = (c.combo(QStringLiteral("FkthintenCombo")) + 1) + 16 * (c.combo(QStringLiteral("BelHintenCombo")) + 1);
        } else {
            cv[107] = cv[108] = 0;
        }
    }

    // Shunting tango off: speed step 0.
    if (table_.get<plat::CheckBox>(QStringLiteral("Rangiertango_Chk")) && !c.chk(QStringLiteral("Rangiertango_Chk")))
        cv[135] = 0;

    // Smoke: output 1..7 in the low nibble, start-up seconds in the high one.
    if (table_.get<plat::CheckBox>(QStringLiteral("Rauch_Chk"))) {
        cv[130] = c.chk(QStringLiteral("Rauch_Chk"))
                      ? (c.combo(QStringLiteral("AusgangRauchCombo")) + 1) + 16 * nibble(c.combo(QStringLiteral("AnfahrRauchCombo")))
                      : 0;
    }

    // Firebox: rhythm, brightness and "immer Hell" rebuild the whole CV.
    if (table_.get<plat::ComboBox>(QStringLiteral("FeuerRythCombo"))) {
        cv[182] = 128 * c.chk(QStringLiteral("CV182_Bit7_Chk")) + nibble(c.combo(QStringLiteral("FeuerRythCombo"))) +
                  16 * nibble(c.combo(QStringLiteral("FeuerHellCombo")));
    }

    // Light curves: the curve number, bit 7 from its box; without a curve chosen the number stays.
    for (int k = 0; k <= 7; ++k) {
        const int n = 170 + k;
        const QString name = QStringLiteral("CV%1Combo").arg(n);
        if (!table_.get<plat::ComboBox>(name)) continue;
        const int i = c.combo(name);
        cv[n] = (i >= 0 ? i : (cv[n] & 127)) + 128 * c.chk(QStringLiteral("CV17x_Bit7_Chk"), k);
    }

    // "Err Clr": the next write clears the decoder's error memory.
    if (c.chk(QStringLiteral("ErrClrChk"))) cv[30] = 0;

    // Simple function mapping: each row's shift bit, then the row's eight bits from its columns.
    if (table_.array<plat::CheckBox>(QStringLiteral("CV_Bit0_Chk")).exists(33)) {
        cv[100] = cv[101] = 0;
        for (int row = 33; row <= 46; ++row) {
            const bool low = row <= 38;
            const int s = low ? c.chk(QStringLiteral("CV100_Bit_Chk"), row - 33) : c.chk(QStringLiteral("CV101_Bit_Chk"), row - 39);
            if (low) cv[100] += s << (row - 33);
            else cv[101] += s << (row - 39);
            int v = 0;
            for (int b = 0; b <= 7; ++b) v += c.chk(QStringLiteral("CV_Bit%1_Chk").arg(b + 3 * s), row) << b;
            cv[row] = v;
        }
    }

    // Servos: the large-scale decoders' combos and output groups, else the two function combos.
    // A combo without a selection leaves its CV as it was.
    auto fromCombo = [&](const QString& name, int n) {
        const int i = c.combo(name);
        if (i >= 0) cv[n] = i;
    };
    if (g) {
        for (int k = 1; k <= 4; ++k) fromCombo(QStringLiteral("CV%1_Combo").arg(190 + k), 190 + k);
        fromCombo(QStringLiteral("CV166_G_Combo"), 166);
        fromCombo(QStringLiteral("CV167_G_Combo"), 167);
        fromCombo(QStringLiteral("CV216_G_Combo"), 216);
        fromCombo(QStringLiteral("CV217_G_Combo"), 217);
        auto& outs = table_.array<plat::OptionButton>(QStringLiteral("S1_OutOpt"));
        if (outs.Count() > 0) {
            const int servoCv[4] = {168, 169, 218, 219};
            for (int s = 0; s < 4; ++s) {
                // The output's group of eight in the low nibble, its place in the group in the high one.
                cv[servoCv[s]] = 0;
                for (int j = 0; j < 32; ++j) {
                    const int e = 32 * s + j;
                    if (outs.exists(e) && outs(e).Value()) {
                        cv[servoCv[s]] = 16 * (j % 8) + j / 8;
                        break;
                    }
                }
            }
        }
    } else {
        fromCombo(QStringLiteral("Servo1FktCombo"), 167);
        fromCombo(QStringLiteral("Servo2FktCombo"), 168);
    }

    // Constant braking distance: the box shows CV141 + CV142; each CV takes at most a byte.
    if (const auto v = c.box(141)) {
        cv[141] = std::min(*v, 255);
        cv[142] = std::clamp(*v - 255, 0, 255);
    }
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
