#pragma once
// The wait window: shown by show_wait with a caption and a text while a long operation runs.
#include "platform/Controls.h"
#include "platform/Form.h"

class Program;

class WaitWin : public plat::Form {
public:
    explicit WaitWin(Program& prg);

    plat::Label WaitLbl;
    // Five pictures on top of each other; the main window's TimerWait shows one after the other.
    plat::ControlArray<plat::Image> Kaffee;
};
