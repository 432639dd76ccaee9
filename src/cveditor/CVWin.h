#pragma once
// The CV editor window (shell): the comment box and the firmware-version label that identification
// and the update fill; cv_to_cvwin is the entry that fills the editor from a CV image.
#include "link/LocoNet.h"
#include "platform/Form.h"

class Program;

struct TmpText { QString t; QString Text() const { return t; } void setText(const QString& s) { t = s; } };
struct TmpLabel { QString t; QString Caption() const { return t; } void setCaption(const QString& s) { t = s; } };

class CVWin : public plat::Form {
public:
    explicit CVWin(Program& prg);

    TmpText KomTxt;
    TmpLabel CV7_Label;

    void cv_to_cvwin(const BlockArray& image);

private:
    [[maybe_unused]] Program& prg_;
};
