#include "platform/Pumps.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTimer>

namespace plat {

RealPump::RealPump() { clock_.start(); }

double RealPump::now() const { return static_cast<double>(clock_.nsecsElapsed()) / 1e9; }

void RealPump::pumpOnce() {
    runPollers();
    QCoreApplication::sendPostedEvents();
    auto* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher) return;
    // A 1 ms single-shot timer bounds the sleep; any socket or window event ends it sooner.
    QTimer wake;
    wake.setTimerType(Qt::PreciseTimer);
    wake.setSingleShot(true);
    wake.start(1);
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
