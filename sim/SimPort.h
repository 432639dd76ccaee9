#pragma once
// The in-process serial port of the tests: bytes written go straight to a simulated tester, and the
// tester's due bytes arrive on every pass of the event pump.
#include "Tester.h"
#include "platform/Services.h"

#include <QByteArray>

namespace sim {

class SimPort : public plat::SerialPort {
public:
    SimPort(Tester& tester, plat::Pump& pump);
    ~SimPort() override;
    SimPort(const SimPort&) = delete;
    SimPort& operator=(const SimPort&) = delete;

    bool setCommPort(int n) override;
    int commPort() const override { return port_; }
    bool setPortOpen(bool open) override;
    bool portOpen() const override { return open_; }
    bool switchPort(int n) override;
    bool output(std::uint8_t byte) override;
    QByteArray input() override;
    int commEvent() const override { return commEvent_; }

    // The port number the simulated tester is attached to (default 1).
    void setTesterPort(int n) { testerPort_ = n; }
    int testerPort() const { return testerPort_; }
    // Test knob: whether the device exists at all; opening fails without it.
    void setDevicePresent(bool present) { devicePresent_ = present; }
    bool devicePresent() const { return devicePresent_; }
    // Test knob: the open port fails under the program (its device hung up): it closes itself and says so.
    // Pair it with setDevicePresent(false) for a device that stays away.
    void failUnderProgram();
    // Times the program asked to open the port (setPortOpen(true) on a closed port, or switchPort).
    int openAttempts() const { return openAttempts_; }
    // Every byte the program has written to the tester so far.
    std::size_t bytesWritten() const { return written_; }

private:
    void poll(double now);

    Tester& tester_;
    plat::Pump& pump_;
    int port_ = 1;
    int testerPort_ = 1;
    bool devicePresent_ = true;
    bool open_ = false;
    int commEvent_ = 0;
    std::size_t written_ = 0;
    int openAttempts_ = 0;
    QByteArray in_;
};

}  // namespace sim
