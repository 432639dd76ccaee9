#pragma once
// Platform services: every other folder reaches the serial port, the event pump and clock, message
// boxes, file dialogs and the program's end through these, so tests can swap in doubles.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace plat {

// ---- serial control -------------------------------------------------------------------------
// CommEvent values the receive path distinguishes.
inline constexpr int comEvReceive = 2;

class SerialPort {
public:
    virtual ~SerialPort() = default;
    // Port number; only settable while closed. Returns false when refused (open port, number < 1).
    virtual bool setCommPort(int n) = 0;
    virtual int commPort() const = 0;
    // Opens/closes the port. Returns false when it cannot (no such device, bad number).
    virtual bool setPortOpen(bool open) = 0;
    virtual bool portOpen() const = 0;
    // Moves to port n only once n has opened: until then, and when n cannot open, the old port stays
    // open and in use. True when n is open afterwards (also when it was the open port already).
    virtual bool switchPort(int n) {
        if (portOpen() && commPort() == n) return true;
        const int old = commPort();
        const bool wasOpen = portOpen();
        if (wasOpen) setPortOpen(false);
        if (setCommPort(n) && setPortOpen(true)) return true;
        setCommPort(old);
        if (wasOpen) setPortOpen(true);
        return false;
    }
    // One byte per write. Writing to a closed port returns false and sends nothing.
    virtual bool output(std::uint8_t byte) = 0;
    // All bytes received so far and not yet read, in order.
    virtual QByteArray input() = 0;
    virtual int commEvent() const = 0;
    // Raised (with commEvent() = comEvReceive) when bytes arrive; only while events are pumped, or from
    // waitForInput.
    std::function<void()> onComm;
    // Raised once when the open port fails under the program (the device hung up or went away): the port
    // has closed itself by then and reads closed until it is opened again.
    std::function<void()> onPortFailed;
    // The port closed itself because it failed, and nobody has opened or closed it since: the next command
    // may open it again. A port closed on purpose (the "ComPort" menu) stays closed.
    bool closedByFailure() const { return failed_ && !portOpen(); }
    // How often the port failed under the program.
    long failures() const { return failures_; }
    // Sleeps on the port itself until bytes arrive (raising onComm for them) or `seconds` pass, without
    // pumping window events. False when none came, or at once when the port cannot wait this way: the
    // caller then pumps instead.
    virtual bool waitForInput(double seconds) {
        (void)seconds;
        return false;
    }

protected:
    // For the implementations: the port has just closed itself because it failed.
    void portFailed() {
        failed_ = true;
        ++failures_;
        if (onPortFailed) onPortFailed();
    }
    // For the implementations: the port was closed on purpose.
    void portClosedOnPurpose() { failed_ = false; }

private:
    bool failed_ = false;
    long failures_ = 0;
};

// ---- event nesting --------------------------------------------------------------------------
// How deep the program is inside event loops of its own: a wait's pump pass or a modal box adds one.
// A handler running deeper than another one was raised by an event that the other one's wait pumped.
int eventDepth();
class EventNest {
public:
    EventNest();
    ~EventNest();
    EventNest(const EventNest&) = delete;
    EventNest& operator=(const EventNest&) = delete;
};

// ---- event pump and clock -------------------------------------------------------------------
class Pump {
public:
    virtual ~Pump() = default;
    // Runs pending window events once; sleeps until an event arrives or a short timer fires. Events
    // handled here run one event level deeper (eventDepth).
    void pumpOnce() {
        EventNest nest;
        pass();
    }
    // The same, sleeping until an event arrives or `deadline` (on now()'s clock) comes: a wait with an end
    // of its own wakes for its events and its end only. The virtual pump's pass is the same as pumpOnce's.
    void pumpUntil(double deadline) {
        EventNest nest;
        passUntil(deadline);
    }
    // Monotonic seconds with fractions.
    virtual double now() const = 0;
    // True on the virtual clock of the tests.
    virtual bool isVirtual() const = 0;
    // Called on every pump with the current time (the in-process tester and the timers hook in here).
    void addPoller(void* owner, std::function<void(double)> fn) { pollers_.push_back({owner, std::move(fn)}); }
    void removePollers(void* owner) {
        std::erase_if(pollers_, [owner](const Poller& p) { return p.owner == owner; });
    }

protected:
    virtual void pass() = 0;
    virtual void passUntil(double deadline) {
        (void)deadline;
        pass();
    }
    void runPollers() {
        auto copy = pollers_;
        for (auto& p : copy) p.fn(now());
    }
    struct Poller {
        void* owner;
        std::function<void(double)> fn;
    };
    std::vector<Poller> pollers_;
};

// ---- message boxes --------------------------------------------------------------------------
// Buttons and icons combine as in the classic message box call; answers are its return codes.
enum MsgStyle : int {
    vbOKOnly = 0, vbOKCancel = 1, vbAbortRetryIgnore = 2, vbYesNoCancel = 3, vbYesNo = 4, vbRetryCancel = 5,
    vbCritical = 16, vbQuestion = 32, vbExclamation = 48, vbInformation = 64,
    vbDefaultButton2 = 256, vbDefaultButton3 = 512,  // the button Return presses (default: the first)
};
// 0 for the first button, 1 for the second, 2 for the third.
inline std::size_t defaultButtonIndex(int style) { return std::size_t((style >> 8) & 3); }
enum MsgAnswer : int { vbOK = 1, vbCancel = 2, vbAbort = 3, vbRetry = 4, vbIgnore = 5, vbYes = 6, vbNo = 7 };

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    virtual int MsgBox(const QString& prompt, int style = vbOKOnly, const QString& title = QString()) = 0;
    // Text input box; returns the default text's edit, or "" when cancelled.
    virtual QString InputBox(const QString& prompt, const QString& title = QString(),
                             const QString& defaultText = QString()) = 0;
};

// ---- file dialogs ---------------------------------------------------------------------------
// Filters are classic: "Text|*.a;*.b|Other|*.c". A pattern matches names in either letter case
// ("x.CV" is a "*.cv" file), as on the system the program's files come from.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // The chosen name, or no value when the user cancelled. There is no call that hands back the preset on a
    // cancel: a cancel must never pass for a choice.
    virtual std::optional<QString> ChooseOpen(const QString& title, const QString& filter, const QString& preset) = 0;
    virtual std::optional<QString> ChooseSave(const QString& title, const QString& filter, const QString& preset) = 0;
};

// Whether a file name (with or without its folder) matches one of the patterns of a classic filter.
bool FileFilterMatches(const QString& filter, const QString& fileName);

// ---- ending the program ---------------------------------------------------------------------
// Thrown by the test double of ProgramExit::End so a test scenario unwinds at the point of the end.
struct ProgramEnded : std::runtime_error {
    ProgramEnded() : std::runtime_error("program ended") {}
};

class ProgramExit {
public:
    virtual ~ProgramExit() = default;
    // Ends the program at once; never returns.
    [[noreturn]] virtual void End() = 0;
};

}  // namespace plat
