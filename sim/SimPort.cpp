/*
 * Connects the program's serial-port interface to a Tester in the same process. output() passes
 * each byte to tester_.receive at the pump's time, and a poller registered with the pump moves the
 * tester's due bytes into in_, sets comEvReceive and calls onComm. Opening works only while the
 * device is present and the port number equals testerPort_.
 */
#include "SimPort.h"

namespace sim {

SimPort::SimPort(Tester& tester, plat::Pump& pump) : tester_(tester), pump_(pump) {
    pump_.addPoller(this, [this](double now) { poll(now); });
}

// The poller is removed so the pump no longer calls a port that has been destroyed.
SimPort::~SimPort() { pump_.removePollers(this); }

bool SimPort::setCommPort(int n) {
    // The number can change only while the port is closed and must lie between 1 and 255.
    if (open_ || n < 1 || n > 255) return false;
    port_ = n;
    return true;
}

bool SimPort::setPortOpen(bool open) {
    // Closing always succeeds and reports itself as deliberate.
    if (!open) {
        open_ = false;
        portClosedOnPurpose();
        return true;
    }
    if (open_) return true;
    ++openAttempts_;
    if (!devicePresent_ || port_ != testerPort_) return false;
    open_ = true;
    return true;
}

bool SimPort::switchPort(int n) {
    if (n < 1 || n > 255) return false;
    if (open_ && port_ == n) return true;
    ++openAttempts_;
    // Only the tester's port exists: any other number fails and the open port stays as it is.
    if (!devicePresent_ || n != testerPort_) return false;
    port_ = n;
    open_ = true;
    return true;
}

void SimPort::failUnderProgram() {
    // Does nothing on a closed port; otherwise the port closes and portFailed() is raised.
    if (!open_) return;
    open_ = false;
    portFailed();
}

bool SimPort::output(std::uint8_t byte) {
    if (!open_) return false;
    ++written_;
    tester_.receive(byte, pump_.now());
    return true;
}

QByteArray SimPort::input() {
    QByteArray b;
    // The swap leaves in_ empty, so each byte is handed out once.
    b.swap(in_);
    return b;
}

void SimPort::poll(double now) {
    const auto bytes = tester_.takeDue(now);
    // A closed port loses what the tester sends meanwhile.
    if (!open_ || bytes.empty()) return;
    in_.append(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    commEvent_ = plat::comEvReceive;
    if (onComm) onComm();
}

}  // namespace sim
