/*
 * Drives the main window on the simulated tester through an address search, speed, functions,
 * direction, a CV read and a CV write, then saves a picture of the window; the DISABLED_ prefix
 * keeps gtest from running it by default.
 */
#include "test_throttle_support.h"

#include <QPixmap>

using namespace throttletest;

namespace {

class ThrottleShot : public MainWinTest {};

TEST_F(ThrottleShot, DISABLED_Screenshot) {
    auto& w = mw();
    w.resize(plat::pixelsFromTwips(16560), plat::pixelsFromTwips(10920) + 30);
    tester().setCv(29, 6);
    tester().setCv(1, 3);
    tester().setCv(3, 77);
    press(*w.SearchAdrBut);
    w.SpeedTxt->setText("40");
    w.FXChk->at(0).setValue(1);
    w.FXChk->at(12).setValue(1);
    press(w.DirBut->at(1));
    w.SpeedTxt->setText("40");
    w.CVAdrTxt->setText("3");
    press(*w.ReadCvBut);
    w.CV31Txt->setText("300");
    w.CVAdrTxt->setText("1");
    w.CVValTxt->setText("5");
    press(*w.WriteCvBut);
    EXPECT_EQ(tester().cv(1), 5);
    // Lets pending events run before the window is grabbed.
    QApplication::processEvents();
    w.grab().save("/tmp/throttle_mainwin.png");
}

}  // namespace
