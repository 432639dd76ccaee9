#include "app/MainWinService.h"

#include "app/MainWin.h"
#include "app/Program.h"

void MainWinService::buildService(plat::Form& form, const QRect& area) {
    (void)form;
    (void)area;
}
