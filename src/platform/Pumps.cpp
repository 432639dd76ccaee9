#include "platform/Pumps.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace plat {

// A pass sleeps at most this long when nothing happens: short enough for exact time-outs, long enough
// that an idle wait costs next to no processor time.
static constexpr int wakeMs = 10;

namespace {
int depth = 0;
}

int eventDepth() { return depth; }
EventNest::EventNest() { ++depth; }
EventNest::~EventNest() { --depth; }

RealPump::RealPump() {
    clock_.start();
    wake_.setTimerType(Qt::PreciseTimer);
    wake_.setSingleShot(true);
    wake_.setInterval(wakeMs);
}

double RealPump::now() const { return static_cast<double>(clock_.nsecsElapsed()) / 1e9; }

void RealPump::pass() { sleepAtMost(wakeMs); }

void RealPump::passUntil(double deadline) {
    // Rounded up, so the wait wakes at or after its end, never a pass early.
    const double ms = std::ceil((deadline - now()) * 1000.0);
    sleepAtMost(ms <= 0 ? 0 : static_cast<int>(std::min(ms, 24.0 * 3600 * 1000)));
}

void RealPump::sleepAtMost(int ms) {
    runPollers();
    QCoreApplication::sendPostedEvents();
    auto* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher) return;
    if (ms <= 0) {
        dispatcher->processEvents(QEventLoop::AllEvents);
        return;
    }
    // The timer runs only while a wait sleeps here: an idle program in its event loop has none.
    wake_.start(ms);
    dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    wake_.stop();
}

void VirtualPump::pass() {
    t_ += step;
    runPollers();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void VirtualPump::advance(double seconds) {
    const double end = t_ + seconds;
    while (t_ < end - step / 2) pumpOnce();
}

}  // namespace plat
