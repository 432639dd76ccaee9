#pragma once
// Module Formular: the CV editor's module-level data, the decoder's four data blocks as the editor
// holds them and the editor's flags that other windows read or set.
#include "link/BlockArray.h"

#include <QString>

class Program;
namespace plat {
class CheckBox;
class OptionButton;
}  // namespace plat

class Formular {
public:
    explicit Formular(Program& prg);

    // Block arrays: element n is block byte n-1; element 0 is never transferred.
    BlockArray CVImage{};      // CV block: element n is CV n
    BlockArray LokName{};      // loco-name block: elements 5..20 the name, a 0 ends it
    BlockArray CVImageHigh{};  // extended function-mapping block
    BlockArray PWMWerte{};     // light-effect curve block

    bool CVWinGeladen = false;      // false: the editor's one-time start runs at its next activation
    bool LoknameGeaendert = false;  // the loco name was edited since it was read
    bool FktMapGeaendert = false;   // the mapping window applied its changes: write-backs send block 3
    bool FktMapGeladen = false;     // the mapping window holds the mapping block
    bool SkipArtCheck = false;      // the update skips the article-number check
    QString CVFileName;             // the last CV file chosen; the file dialogs start with it

    // ---- one bit of a CV and a check box or an option pair (0 = bit clear, 1 = bit set) ----
    static void CVBit_zu_Chk(plat::CheckBox& chk, const BlockArray& cv, int cvnr, int bit);
    static void Chk_zu_CVBit(const plat::CheckBox& chk, BlockArray& cv, int cvnr, int bit);
    static void CVBit_zu_Opt(plat::OptionButton& opt0, plat::OptionButton& opt1, const BlockArray& cv, int cvnr, int bit);
    static void Opt_zu_CVBit(const plat::OptionButton& opt0, const plat::OptionButton& opt1, BlockArray& cv, int cvnr,
                             int bit);

    // Shows a CV value as row `row` (CV 33..46) of the editor's simple mapping grid: bit b in column b
    // (half 0) or b + 3 (half not 0). The other three columns keep their ticks.
    void CVWert_zu_Bitzeile(int row, int value, int half);

    // Feature groups: Visible of every control of group 1, 2 or 3 (the outputs a decoder type lacks).
    void Fm1_Sichtbar(bool visible);
    void Fm2_Sichtbar(bool visible);
    void Fm3_Sichtbar(bool visible);
    // All groups shown, then those of the decoder's flags DecFlagFm1..3 hidden.
    void show_feature_groups();
    // The editor's controls for the simple or the extended function mapping, as CV96_opt selects.
    void set_cvwin_enables();

    // The light-effect curve editor
    int PWMIndex = 0;             // the curve shown, 0..7
    bool PWMWinGeladen = false;   // false: the editor's next activation draws the block just read
    QString PWMFileName;          // the last *.pwm file chosen; presets both file dialogs

private:
    Program& prg_;
};
