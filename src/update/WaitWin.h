#pragma once
// The wait window: caption and text set by its caller while a long operation runs.
#include "platform/Form.h"

class Program;

struct TmpLabel2 { QString t; QString Caption() const { return t; } void setCaption(const QString& s) { t = s; } };

class WaitWin : public plat::Form {
public:
    explicit WaitWin(Program& prg);
    TmpLabel2 WaitLbl;

private:
    [[maybe_unused]] Program& prg_;
};
