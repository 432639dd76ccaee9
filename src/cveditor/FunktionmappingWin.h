#pragma once
// The extended function-mapping window: the decoder's 32 mapping rows (functions that must be on or off,
// direction, moving or standing, and the outputs and effects each row switches), one tab per row, and
// the functions handed to SUSI (CV159). Filled from the mapping block when it opens, applied back into
// it when it closes; the CV editor writes the block.
#include "link/LocoNet.h"
#include "platform/ControlTable.h"
#include "platform/Controls.h"
#include "platform/Form.h"

#include <array>
#include <memory>

class Program;

class FunktionmappingWin : public plat::Form {
public:
    static constexpr int Rows = 32;
    static constexpr int Functions = 45;  // F0..F44
    static constexpr int Outputs = 32;    // output bits of a row

    explicit FunktionmappingWin(Program& prg);
    ~FunktionmappingWin() override;

    // ---- controls (by the window's control table) ----
    plat::TabControl* SSTab1 = nullptr;
    plat::ControlArray<plat::CheckBox>* Fon = nullptr;      // r*45+n: Fn must be on in row r
    plat::ControlArray<plat::CheckBox>* Foff = nullptr;     // r*45+n: Fn must be off
    plat::ControlArray<plat::CheckBox>* Ausgang = nullptr;  // r*32+k: output bit k of row r
    plat::ControlArray<plat::OptionButton>* FROpt = nullptr;    // 3r "rückwärts", 3r+1 "vorwärts", 3r+2 "beliebig"
    plat::ControlArray<plat::OptionButton>* FahrOpt = nullptr;  // 3r "beliebig", 3r+1 "fährt", 3r+2 "steht"
    plat::ControlArray<plat::Label>* FM_SUSILabel = nullptr;
    plat::ControlArray<plat::Label>* FM_SUSICLKLabel = nullptr;
    plat::ControlArray<plat::Label>* FM_SUSIDATALabel = nullptr;
    plat::ControlArray<plat::Label>* FM_SF25_Label = nullptr;
    plat::ControlArray<plat::Label>* LabelAusgang = nullptr;
    plat::ControlArray<plat::CheckBox>* CV159_Bit_Chk = nullptr;  // 0..6: sf22..sf28 handed to SUSI
    plat::ControlTable& controls() { return table_; }

    bool Beendet = false;  // the closing work has run for this opening

    // Fills the window from a mapping block and CV159.
    void FktMapping_anzeigen(const BlockArray& block, int cv159);
    // Rebuilds a mapping block and CV159 from the window.
    void FktMapping_uebernehmen(BlockArray& block, int& cv159);
    // Applies, marks the block changed, closes and gives the CV editor back.
    void beenden();

    // Visible of the output boxes of feature group 1, 2 or 3 (the outputs a decoder type lacks), in
    // every row.
    void showAusgangGroup(int group, bool visible);

    void Form_Activate() override;
    void Form_QueryUnload(int& cancel, int unloadMode) override;
    void Form_Unload(int& cancel) override;
    void Form_KeyUp(int& keyCode, int shift) override;

private:
    void buildControls();
    void setCaptions();

    Program& prg_;
    plat::ControlTable table_{this};
    // One group per row and array: the options of all rows share one array.
    std::array<plat::OptionGroup, Rows> frGroups_, fahrGroups_;
};
