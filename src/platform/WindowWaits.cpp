/*
 * Puts the program's window conventions into effect: a guarded pump for dialog waits, locks that
 * disable a window and later re-enable it, and a one-time return from a child window. ShowAndWait
 * sets g_waiting while it pumps, and a scope guard clears it again. CommandLock remembers whether
 * the window was enabled, and only then enables it again. OwnerLock builds on that and also
 * activates the owner if it is visible. ShowChild attaches a ChildReturn filter to the child; on
 * the child's next program-made hide, the filter removes itself, runs the callback, then enables
 * and activates the caller.
 */
#include "platform/WindowWaits.h"

#include <QEvent>
#include <QPointer>

namespace plat {

namespace {

// True only while a ShowAndWait call pumps; it is what refuses a nested wait.
bool g_waiting = false;

// Watches the child for its hide and hands the caller back once.
class ChildReturn : public QObject {
public:
    ChildReturn(Form& child, Form& caller, std::function<void()> onReturn)
        : QObject(&child), caller_(&caller), onReturn_(std::move(onReturn)) {
        setObjectName(QStringLiteral("ChildReturn"));
        child.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        // Only a hide the program makes counts as the child closing; spontaneous hides and all
        // other events pass through untouched.
        if (e->type() != QEvent::Hide || e->spontaneous()) return QObject::eventFilter(watched, e);
        watched->removeEventFilter(this);
        setObjectName(QString());  // a new opening before the deferred delete gets a return of its own
        const auto onReturn = std::move(onReturn_);
        // Kept as a local QPointer so a caller destroyed inside onReturn is seen as null, not
        // touched.
        QPointer<Form> caller = caller_;
        deleteLater();
        if (onReturn) onReturn();
        if (caller) {
            caller->setEnabled(true);
            caller->activate();
        }
        // False so the hide still reaches the child and any other filters.
        return false;
    }

private:
    QPointer<Form> caller_;
    std::function<void()> onReturn_;
};

}  // namespace

bool dialogWaitRunning() { return g_waiting; }

bool ShowAndWait(Pump& pump, Form& window, const bool& done) {
    return ShowAndWait(pump, window, [&done] { return done; });
}

bool ShowAndWait(Pump& pump, Form& window, const std::function<bool()>& done) {
    if (g_waiting) return false;
    g_waiting = true;
    // The destructor clears the flag on every exit, an exception from Show or the pump included,
    // so one failed wait does not refuse all later ones.
    struct Reset {
        ~Reset() { g_waiting = false; }
    } reset;
    window.Show();
    while (!done()) pump.pumpOnce();
    return true;
}

CommandLock::CommandLock(Form& window) : window_(&window), wasEnabled_(window.Enabled()) {
    window.setEnabled(false);
}

bool CommandLock::release() {
    // window_ is cleared first, so a second release (the destructor after an explicit call) finds
    // nothing and returns false.
    QPointer<Form> window = window_;
    window_ = nullptr;
    if (!window || !wasEnabled_) return false;
    window->setEnabled(true);
    return true;
}

OwnerLock::OwnerLock(Form& owner) : owner_(&owner), lock_(owner) {}

OwnerLock::~OwnerLock() {
    // Activates only when this lock itself enabled the owner again.
    if (lock_.release() && owner_->isVisible()) owner_->activate();
}

void ShowChild(Form& caller, Form& child, std::function<void()> onReturn) {
    // One return per opening: a second request while open replaces nothing.
    bool pending = false;
    // A ChildReturn whose return already ran has an empty name, so only an unfinished return
    // counts as pending.
    for (QObject* o : child.children())
        if (o->objectName() == QLatin1String("ChildReturn") && dynamic_cast<ChildReturn*>(o)) pending = true;
    caller.setEnabled(false);
    if (!pending) new ChildReturn(child, caller, std::move(onReturn));
    child.Show();
}

}  // namespace plat
