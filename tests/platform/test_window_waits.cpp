// The dialog wait and the child-window rule of the forms layer.
#include "platform/Pumps.h"
#include "platform/WindowWaits.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace plat;

namespace {

class ActForm : public Form {
public:
    using Form::Form;
    int activations = 0;
    void Form_Activate() override { ++activations; }
};

TEST(DialogWait, ShowsTheWindowAndReturnsWhenItsHandlerSetsTheFlag) {
    VirtualPump pump;
    Form dialog;
    bool done = false;
    int passes = 0;
    pump.addPoller(&passes, [&](double) {
        EXPECT_TRUE(dialog.isVisible()) << "shown while the caller waits";
        if (++passes == 5) done = true;  // the dialog's OK handler
    });
    EXPECT_TRUE(ShowAndWait(pump, dialog, done));
    EXPECT_EQ(passes, 5);
    EXPECT_FALSE(dialogWaitRunning());
    EXPECT_EQ(eventDepth(), 0);
}

TEST(DialogWait, ANestedWaitIsRefusedAndTheOuterOneStillEnds) {
    VirtualPump pump;
    Form outer, inner;
    bool outerDone = false, innerDone = false, innerResult = true, tried = false;
    pump.addPoller(&tried, [&](double) {
        if (tried) return;
        tried = true;
        // An event pumped by the outer wait asks for a second one.
        innerResult = ShowAndWait(pump, inner, innerDone);
        outerDone = true;
    });
    EXPECT_TRUE(ShowAndWait(pump, outer, outerDone));
    EXPECT_TRUE(tried);
    EXPECT_FALSE(innerResult);
    EXPECT_FALSE(inner.isVisible()) << "a refused wait shows nothing";
    // Afterwards a wait works again.
    bool again = true;
    EXPECT_TRUE(ShowAndWait(pump, inner, again));
}

TEST(ChildWindow, TheCallerIsDisabledWhileTheChildIsOpenAndComesBackWhenItCloses) {
    ActForm caller;
    Form child(&caller);
    child.Move(600, 600, 3000, 2000);
    caller.Show();
    ASSERT_EQ(Form::activeForm(), &caller);
    const int before = caller.activations;
    int returns = 0;
    ShowChild(caller, child, [&] {
        ++returns;
        EXPECT_FALSE(caller.Enabled()) << "runs before the caller is enabled";
    });
    EXPECT_FALSE(caller.Enabled());
    EXPECT_TRUE(child.isVisible());
    EXPECT_TRUE(child.width() > 0 && child.height() > 0);
    EXPECT_EQ(Form::activeForm(), &child);
    EXPECT_FALSE(caller.closeRequest()) << "a disabled caller ignores close requests";

    EXPECT_TRUE(child.closeRequest());
    EXPECT_EQ(returns, 1);
    EXPECT_TRUE(caller.Enabled());
    EXPECT_EQ(Form::activeForm(), &caller);
    EXPECT_EQ(caller.activations, before + 1) << "activated once";

    // The return belongs to one opening: hiding the child again later does nothing to the caller.
    caller.setEnabled(false);
    child.Show();
    child.Hide();
    EXPECT_FALSE(caller.Enabled());
    EXPECT_EQ(returns, 1);

    // A second opening gets its own return, also when asked twice while open.
    caller.setEnabled(true);
    ShowChild(caller, child, [&] { ++returns; });
    ShowChild(caller, child, [&] { ++returns; });
    child.Hide();
    EXPECT_EQ(returns, 2);
    EXPECT_TRUE(caller.Enabled());
}

}  // namespace

namespace {

TEST(OwnerLock, TheOwnerTakesNoInputWhileItWaitsAndIsActiveAgainAfterwards) {
    VirtualPump pump;
    ActForm owner;
    Form dialog(&owner);
    owner.Show();
    ASSERT_EQ(Form::activeForm(), &owner);
    bool done = false;
    pump.addPoller(&done, [&](double) {
        EXPECT_FALSE(owner.Enabled()) << "disabled while the dialog is open";
        EXPECT_FALSE(owner.closeRequest());
        dialog.Hide();  // the dialog's OK
        done = true;
    });
    {
        OwnerLock lock(owner);
        EXPECT_TRUE(ShowAndWait(pump, dialog, done));
    }
    EXPECT_TRUE(owner.Enabled());
    EXPECT_EQ(Form::activeForm(), &owner);

    // An owner that was disabled already stays so.
    owner.setEnabled(false);
    { OwnerLock lock(owner); }
    EXPECT_FALSE(owner.Enabled());
}

}  // namespace

namespace {

// A window's own command, left one way or another.
struct WayOut {
    const char* name;
    std::function<void(Form&)> command;
};

const WayOut kWaysOut[] = {
    {"to its end", [](Form& w) { CommandLock off(w); }},
    {"by an early return",
     [](Form& w) {
         CommandLock off(w);
         if (!w.Enabled()) return;  // a cancelled file dialog
         ADD_FAILURE() << "enabled while its command runs";
     }},
    {"by an exception",
     [](Form& w) {
         CommandLock off(w);
         throw std::runtime_error("file not written");
     }},
    {"released before a box",
     [](Form& w) {
         const bool before = w.Enabled();
         CommandLock off(w);
         EXPECT_EQ(off.release(), before);
         EXPECT_EQ(w.Enabled(), before) << "takes input again before the box";
         EXPECT_FALSE(off.release()) << "only once";
     }},
};

TEST(CommandLock, EveryWayOutGivesTheWindowBackAsItWas) {
    for (const bool childOpen : {false, true}) {
        for (const auto& way : kWaysOut) {
            SCOPED_TRACE(std::string("left ") + way.name + (childOpen ? ", a child window open" : ""));
            Form caller, child(&caller);
            caller.Show();
            if (childOpen) ShowChild(caller, child);
            try {
                way.command(caller);
            } catch (const std::runtime_error&) {
            }
            // A window waiting for its child stays disabled; any other takes input again.
            EXPECT_EQ(caller.Enabled(), !childOpen);
            if (childOpen) {
                child.Hide();
                EXPECT_TRUE(caller.Enabled()) << "the child still hands the caller back";
            }
        }
    }
}

TEST(CommandLock, AfterAnEarlyReleaseTheEndOfTheCommandLeavesTheWindowAlone) {
    Form caller, child(&caller);
    caller.Show();
    {
        CommandLock off(caller);
        EXPECT_FALSE(caller.Enabled());
        off.release();
        ShowChild(caller, child);  // the command's last step opens a child window
    }
    EXPECT_FALSE(caller.Enabled()) << "disabled while its child is open";
    child.Hide();
    EXPECT_TRUE(caller.Enabled());
}

}  // namespace
