#pragma once
// The extended function-mapping window: the decoder's 32 mapping rows (functions that must be on or off,
// direction, moving or standing, and the outputs and effects each row switches), one tab per row, and
// the functions handed to SUSI (CV159). Filled from the mapping block when it opens, applied back into
// it when it closes; the CV editor writes the block.
//
// A tab's controls are made the first time the tab is shown (all 32 pages hold some 16,700 widgets). The
// data is one RowValues per row, shown on a page when it is made and read back only from the pages that
// exist, so a page never shown gives its row unchanged. Every close applies once per opening and hides
// the window, which gives the CV editor back.
#include "link/BlockArray.h"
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

    // A control array of the tab pages. A page's controls are made the first time its tab is shown (the
    // 32 pages hold some 16,000 widgets); asking for an element makes its page first, so code reaches
    // every element as if all pages stood.
    template <class T>
    class PageArray {
    public:
        PageArray(FunktionmappingWin& w, int perRow) : w_(w), perRow_(perRow) {}
        T& at(int index) {
            if (index >= 0 && index < Rows * perRow_) w_.buildPage(index / perRow_);
            return array_->at(index);
        }
        T& operator()(int index) { return at(index); }

    private:
        friend class FunktionmappingWin;
        FunktionmappingWin& w_;
        int perRow_;
        plat::ControlArray<T>* array_ = nullptr;
    };

    // ---- controls (by the window's control table) ----
    plat::TabControl* SSTab1 = nullptr;
    PageArray<plat::CheckBox>* const Fon = &fon_;          // r*45+n: Fn must be on in row r
    PageArray<plat::CheckBox>* const Foff = &foff_;        // r*45+n: Fn must be off
    PageArray<plat::CheckBox>* const Ausgang = &ausgang_;  // r*32+k: output bit k of row r
    PageArray<plat::OptionButton>* const FROpt = &frOpt_;      // 3r "rückwärts", 3r+1 "vorwärts", 3r+2 "beliebig"
    PageArray<plat::OptionButton>* const FahrOpt = &fahrOpt_;  // 3r "beliebig", 3r+1 "fährt", 3r+2 "steht"
    PageArray<plat::Label>* const FM_SUSILabel = &susiLabel_;
    PageArray<plat::Label>* const FM_SUSICLKLabel = &susiClkLabel_;
    PageArray<plat::Label>* const FM_SUSIDATALabel = &susiDataLabel_;
    PageArray<plat::Label>* const FM_SF25_Label = &sf25Label_;
    PageArray<plat::Label>* const LabelAusgang = &labelAusgang_;  // r*32+k on the pages; 1024+j beside CV159's boxes
    plat::ControlArray<plat::CheckBox>* CV159_Bit_Chk = nullptr;  // 0..6: sf22..sf28 handed to SUSI
    plat::ControlTable& controls() { return table_; }
    // Whether the controls of tab r are made.
    bool pageBuilt(int r) const { return r >= 0 && r < Rows && built_[r]; }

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
    // One mapping row as its tab shows it: the window's data for a page not made yet, and what a page
    // is filled from when it is made.
    struct RowValues {
        std::array<bool, Functions> on{}, off{};
        std::array<bool, Outputs> out{};
        int dir = -1;    // the chosen FROpt of the row (0..2); -1 none
        int drive = -1;  // the chosen FahrOpt
    };

    void buildControls();
    void buildPage(int r);
    void setCaptions();
    void showRow(int r);
    void readRow(int r);
    void showCaptions(int r);

    Program& prg_;
    plat::ControlTable table_{this};
    // One group per row and array: the options of all rows share one array.
    std::array<plat::OptionGroup, Rows> frGroups_, fahrGroups_;
    PageArray<plat::CheckBox> fon_{*this, Functions}, foff_{*this, Functions}, ausgang_{*this, Outputs};
    PageArray<plat::OptionButton> frOpt_{*this, 3}, fahrOpt_{*this, 3};
    PageArray<plat::Label> susiLabel_{*this, 1}, susiClkLabel_{*this, 1}, susiDataLabel_{*this, 1}, sf25Label_{*this, 1};
    PageArray<plat::Label> labelAusgang_{*this, Outputs};

    std::array<RowValues, Rows> rows_{};
    std::array<bool, Rows> built_{};
    std::array<bool, Outputs> outVisible_;  // by output bit, as the feature groups last set it
    // The type-dependent captions of every page: FM_SUSILabel, FM_SUSICLKLabel, FM_SUSIDATALabel, FM_SF25_Label.
    std::array<QString, 4> captions_{};
};
