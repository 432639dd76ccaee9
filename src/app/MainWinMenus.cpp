#include "app/MainWinMenus.h"

#include "app/MainWin.h"
#include "app/Program.h"

void MainWinMenus::buildMenus(plat::Form& form, const QRect& area) {
    (void)form;
    (void)area;
}

void MainWinMenus::buildMenuButtons(plat::Form& form, const QRect& area) {
    (void)form;
    (void)area;
}
