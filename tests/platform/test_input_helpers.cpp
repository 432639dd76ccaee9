// The test support's user input arrives where and as a user's would: positions in the form's scale.
#include "support/Input.h"

#include <gtest/gtest.h>

using namespace plat;

namespace {

// MouseForm records each mouse hook call as "kind button x y", ignoring the shift argument, so a
// test can compare the whole sequence of hook calls and the coordinates they received with one
// list.
class MouseForm : public Form {
public:
    QStringList log;
    void Form_MouseDown(int button, int, float x, float y) override { log << QStringLiteral("down %1 %2 %3").arg(button).arg(x).arg(y); }
    void Form_MouseMove(int button, int, float x, float y) override { log << QStringLiteral("move %1 %2 %3").arg(button).arg(x).arg(y); }
    void Form_MouseUp(int button, int, float x, float y) override { log << QStringLiteral("up %1 %2 %3").arg(button).arg(x).arg(y); }
};

// Each case runs once in pixels and once in twips. The expected log repeats the input coordinates
// unchanged, so the helpers must deliver the points in the form's current scale and the hooks must
// get them back exactly.
TEST(InputHelpers, ClicksAndDragsArriveInTheFormsScale) {
    struct Case {
        int mode;
        double x1, y1, x2, y2;
    } cases[] = {{vbPixels, 33, 342, 41, 350}, {vbTwips, 1500, 300, 1800, 600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        MouseForm f;
        f.setScaleMode(c.mode);
        f.Move(0, 0, 9000, 9000);
        f.Show();
        testsupport::clickAt(&f, c.x1, c.y1);
        EXPECT_EQ(f.log, (QStringList{QStringLiteral("down 1 %1 %2").arg(c.x1).arg(c.y1),
                                      QStringLiteral("up 1 %1 %2").arg(c.x1).arg(c.y1)}));
        f.log.clear();
        // The last argument 1 gives exactly one intermediate move. Per the expected log, that move
        // already lands on the end point, so the sequence is down at the start, then move and up
        // both at the target.
        testsupport::dragFromTo(&f, c.x1, c.y1, c.x2, c.y2, 1);
        EXPECT_EQ(f.log, (QStringList{QStringLiteral("down 1 %1 %2").arg(c.x1).arg(c.y1),
                                      QStringLiteral("move 1 %1 %2").arg(c.x2).arg(c.y2),
                                      QStringLiteral("up 1 %1 %2").arg(c.x2).arg(c.y2)}));
    }
}

// A window maps the pointer before its mouse hooks see it; code that calls the hooks is not mapped.
class SnappingForm : public MouseForm {
public:
    // SnappingForm shifts every pointer position before the base class dispatches it to the hooks.
    // For example, 1500,300 reaches Form_MouseDown as 1493,303.
    void pointerEvent(PointerAction a, int button, int shift, float x, float y) override {
        Form::pointerEvent(a, button, shift, x - 7, y + 3);
    }
};

TEST(InputHelpers, AWindowMapsThePointerBeforeItsMouseHooks) {
    SnappingForm f;
    f.Move(0, 0, 9000, 9000);
    f.Show();
    testsupport::dragFromTo(&f, 1500, 300, 1800, 600, 1);
    EXPECT_EQ(f.log, (QStringList{"down 1 1493 303", "move 1 1793 603", "up 1 1793 603"}));
    f.log.clear();
    // Calling the hook directly skips pointerEvent, so no offset is applied and 5,5 is logged as
    // given.
    f.Form_MouseDown(1, 0, 5, 5);
    EXPECT_EQ(f.log, (QStringList{"down 1 5 5"}));
}

TEST(InputHelpers, ControlsAreFoundByTheirObjectName) {
    Form f;
    CommandButton ok(&f, "OKBut", "OK");
    ControlArray<CheckBox> bits(&f, "Bit");
    bits.Load(3);
    EXPECT_EQ(testsupport::findControl<CommandButton>(f, "OKBut"), &ok);
    // Members of a control array are looked up as "Name(index)". After Load(3), index 3 exists but
    // index 4 does not, so the lookup for 4 returns nullptr.
    EXPECT_EQ(testsupport::findControl(f, "Bit(3)"), &bits.at(3));
    EXPECT_EQ(testsupport::findControl(f, "Bit(4)"), nullptr);
    int clicks = 0;
    ok.Click = [&] { ++clicks; };
    // press runs the button's Click handler once, as a user's press would.
    testsupport::press(ok);
    EXPECT_EQ(clicks, 1);
}

}  // namespace
