#include "app/MainWinProg.h"

#include "app/MainWin.h"
#include "app/Program.h"

void MainWinProg::buildProg(plat::Form& form, const QRect& area) {
    ProgFrame = new plat::Frame(&form, "ProgFrame", "Programmierung:");
    ProgFrame->Move(area.x(), area.y(), area.width(), area.height());
}

void MainWinProg::buildProgService(plat::Form& form, const QRect& area) {
    (void)form;
    (void)area;
}
