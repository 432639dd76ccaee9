#pragma once
// The CV editor window (shell for now): the comment box that identification fills and the firmware
// version label; cv_to_cvwin is the entry that fills the editor from a CV image.
#include "link/LocoNet.h"
#include "platform/Controls.h"
#include "platform/Form.h"

class Program;

class CVWin : public plat::Form {
public:
    explicit CVWin(Program& prg);

    plat::TextBox KomTxt;
    plat::Label CV7_Label;

    // Fills the editor's controls from a CV image (element n = CV n).
    void cv_to_cvwin(const BlockArray& image);

private:
    [[maybe_unused]] Program& prg_;
};
