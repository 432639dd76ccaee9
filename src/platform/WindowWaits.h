#pragma once
// Three conventions of the program's windows, written once:
//  * a dialog wait: a window shown without modality while the caller pumps until the window's own
//    handlers set a flag (the COM port dialog's "port set"), its owner disabled meanwhile (OwnerLock);
//  * a child window: the caller is disabled while its child is open, and the child enables and
//    activates the caller again when it closes (hides or unloads);
//  * a window is disabled while its own command runs and enabled again on every way out (CommandLock).
#include "platform/Form.h"
#include "platform/Services.h"

#include <QPointer>

#include <functional>

namespace plat {

// Shows `window` without modality and pumps until `done` is true. One dialog wait at a time: a wait
// asked for while another one pumps would keep the outer one waiting for the inner one's dialog, so it
// is refused (returns false at once and shows nothing). True when the flag was set.
bool ShowAndWait(Pump& pump, Form& window, const bool& done);
// The same, waiting until `done()` holds (a window whose flag is a counter or lives elsewhere).
bool ShowAndWait(Pump& pump, Form& window, const std::function<bool()>& done);
// A dialog wait is pumping.
bool dialogWaitRunning();

// Keeps `window` disabled while its command runs (a file dialog, an upload), so no second command starts
// meanwhile. The window is enabled again on every way out, early returns and exceptions included, unless
// it was disabled before (a child window open): a command must not hand input back to a window that is
// waiting for its child.
class CommandLock {
public:
    explicit CommandLock(Form& window);
    ~CommandLock() { release(); }
    CommandLock(const CommandLock&) = delete;
    CommandLock& operator=(const CommandLock&) = delete;

    // Ends the lock before the scope does (the window must take input again before a box or a window
    // that follows). True when this enabled the window; later calls do nothing.
    bool release();

private:
    QPointer<Form> window_;
    bool wasEnabled_;
};

// Keeps `owner` disabled while the lock lives: the owner waits for a dialog's answer and must start no
// second action meanwhile. At the end the owner is enabled and made the active window again, unless it
// was disabled before (or hidden).
class OwnerLock {
public:
    explicit OwnerLock(Form& owner);
    ~OwnerLock();
    OwnerLock(const OwnerLock&) = delete;
    OwnerLock& operator=(const OwnerLock&) = delete;

private:
    QPointer<Form> owner_;
    CommandLock lock_;
};

// Disables `caller` and shows `child`. When the child next closes, `onReturn` runs (the caller's own
// controls come back, say), then the caller is enabled and activated. Asking again while the child is
// open keeps one return.
void ShowChild(Form& caller, Form& child, std::function<void()> onReturn = {});

}  // namespace plat
