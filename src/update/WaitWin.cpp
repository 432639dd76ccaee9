#include "update/WaitWin.h"

WaitWin::WaitWin(Program& prg) : prg_(prg) {}
