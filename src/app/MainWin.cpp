#include "app/MainWin.h"

#include "app/MainWinLayout.h"
#include "app/Program.h"
#include "link/LocoNet.h"

MainWin::MainWin(Program& prg)
    : MainWinThrottle(prg), MainWinProg(prg), MainWinService(prg), MainWinMenus(prg), prg_(prg) {
    setObjectName("MainWin");
    setKeyPreview(true);
    buildMenus(*this, QRect());
    buildThrottle(*this, mainlayout::Throttle);
    buildProg(*this, mainlayout::Prog);
    buildService(*this, mainlayout::Service);
    buildMenuButtons(*this, mainlayout::MenuButtons);
    buildProgService(*this, mainlayout::ProgService);
}

MainWin::~MainWin() = default;

void MainWin::MSComm_OnComm() { prg_.LocoNet().MSComm_OnComm(); }

void MainWin::Form_KeyDown(int& keyCode, int shift) { throttleKeyDown(keyCode, shift); }

void MainWin::Form_KeyUp(int& keyCode, int shift) { throttleKeyUp(keyCode, shift); }
