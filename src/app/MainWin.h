#pragma once
// The main window, assembled from its parts: throttle, CV programming, service area and menus.
#include "app/MainWinMenus.h"
#include "app/MainWinProg.h"
#include "app/MainWinService.h"
#include "app/MainWinThrottle.h"
#include "platform/Controls.h"
#include "platform/Form.h"

class Program;

class MainWin : public plat::Form,
                public MainWinThrottle,
                public MainWinProg,
                public MainWinService,
                public MainWinMenus {
public:
    explicit MainWin(Program& prg);
    ~MainWin() override;

    // The serial control's receive event.
    void MSComm_OnComm();

    void Form_KeyDown(int& keyCode, int shift) override;
    void Form_KeyUp(int& keyCode, int shift) override;

private:
    Program& prg_;
};
