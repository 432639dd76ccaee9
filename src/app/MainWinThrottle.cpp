#include "app/MainWinThrottle.h"

#include "app/MainWin.h"
#include "app/Program.h"

void MainWinThrottle::buildThrottle(plat::Form& form, const QRect& area) {
    FahrpultFrame = new plat::Frame(&form, "FahrpultFrame", "Fahrpult:");
    FahrpultFrame->Move(area.x(), area.y(), area.width(), area.height());
    StopGoBut = new plat::CommandButton(FahrpultFrame, "StopGoBut", "STOP");
    StopGoBut->Move(240, 360, 1200, 480);
    StopGoBut->Click = [this] { StopGoBut_Click(); };
    StopGoCntrl = new plat::Shape(FahrpultFrame, "StopGoCntrl", plat::vbShapeCircle);
    StopGoCntrl->setFillStyle(plat::vbFSSolid);
    StopGoCntrl->setFillColor(65280);
    StopGoCntrl->Move(1560, 420, 360, 360);
}
