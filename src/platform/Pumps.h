#pragma once
#include "platform/Services.h"

#include <QElapsedTimer>
#include <QTimer>

namespace plat {

// The real pump: a pass sleeps until an event arrives or its timer fires, never spins: after 10 ms, or
// at the deadline of pumpUntil. The timer runs only inside a pass, so an idle program wakes for nothing
// but its own enabled timers.
class RealPump : public Pump {
public:
    RealPump();
    void pass() override;
    void passUntil(double deadline) override;
    double now() const override;
    bool isVirtual() const override { return false; }

private:
    void sleepAtMost(int ms);
    QElapsedTimer clock_;
    QTimer wake_;  // bounds each sleep; any socket or window event ends it sooner
};

// The tests' pump: every pass advances a virtual clock by one millisecond, so a 3 s time-out costs
// 3000 passes and no real time.
class VirtualPump : public Pump {
public:
    static constexpr double step = 0.001;
    // A clock may go on from an earlier one (a program started again in a test, its tester still running).
    explicit VirtualPump(double start = 1000.0) : t_(start) {}
    void pass() override;
    double now() const override { return t_; }
    bool isVirtual() const override { return true; }
    // Pumps until `seconds` of virtual time have passed.
    void advance(double seconds);

private:
    double t_;  // not 0, so "time since start" bugs with a zero start show up
};

}  // namespace plat
