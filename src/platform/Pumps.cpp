#include "platform/Pumps.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTimer>

namespace plat {

// A pass sleeps at most this long when nothing happens: short enough for exact time-outs, long enough
// that an idle wait costs next to no processor time.
static constexpr int wakeMs = 10;

RealPump::RealPump() {
    clock_.start();
    wake_.setTimerType(Qt::PreciseTimer);
    wake_.setInterval(wakeMs);
}

double RealPump::now() const { return static_cast<double>(clock_.nsecsElapsed()) / 1e9; }

void RealPump::pumpOnce() {
    runPollers();
    QCoreApplication::sendPostedEvents();
    auto* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher) return;
    if (!wake_.isActive()) wake_.start();
    dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void VirtualPump::pumpOnce() {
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
