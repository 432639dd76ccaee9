#pragma once
// The real platform services of the running program.
#include "platform/Services.h"

#include <QFileDialog>
#include <QSerialPort>
#include <functional>
#include <memory>

namespace plat {

class QtMessageBoxes : public MessageBoxes {
public:
    int MsgBox(const QString& prompt, int style, const QString& title) override;
    QString InputBox(const QString& prompt, const QString& title, const QString& defaultText) override;
    QString appTitle = QStringLiteral("Korvalin");
};

class QtFileDialogs : public FileDialogs {
public:
    std::optional<QString> ChooseOpen(const QString& title, const QString& filter, const QString& preset) override;
    std::optional<QString> ChooseSave(const QString& title, const QString& filter, const QString& preset) override;
    // The dialog the calls above run (built here so tests can look at it without running it).
    static std::unique_ptr<QFileDialog> makeDialog(QFileDialog::AcceptMode mode, const QString& title,
                                                   const QString& filter, const QString& preset);
};

class RealExit : public ProgramExit {
public:
    // Runs just before the process ends (closes the serial port).
    std::function<void()> beforeEnd;
    [[noreturn]] void End() override;
};

// COM port N: the device that <confDir>/COM<N> links to when that link exists, else /dev/ttyUSB<N-1>.
QString comDevicePath(const QString& confDir, int n);

class QtSerialPort : public SerialPort {
public:
    explicit QtSerialPort(QString confDir);
    ~QtSerialPort() override;
    QtSerialPort(const QtSerialPort&) = delete;
    QtSerialPort& operator=(const QtSerialPort&) = delete;
    bool setCommPort(int n) override;
    int commPort() const override { return port_; }
    bool setPortOpen(bool open) override;
    bool portOpen() const override { return serial_->isOpen(); }
    bool switchPort(int n) override;
    bool output(std::uint8_t byte) override;
    QByteArray input() override;
    int commEvent() const override { return event_; }
    bool waitForInput(double seconds) override;
    // How often the open port reported reading its device: bytes arrived, or a read or the device failed.
    // Each report follows a read of the descriptor, so a port that stopped watching its device reports none.
    long readReports() const { return readReports_; }

private:
    // A port object on port n's device with the tester's line settings; opened when `open` is true.
    std::unique_ptr<QSerialPort> makePort(int n);
    bool openPort(QSerialPort& port);
    // An error of port p: a hang-up or failed device closes it (so its descriptor is no longer watched)
    // and raises onPortFailed.
    void portError(QSerialPort* p, QSerialPort::SerialPortError error);

    QString confDir_;
    int port_ = 1;  // before serial_: the constructor makes the port object for it
    std::unique_ptr<QSerialPort> serial_;
    int event_ = 0;
    long readReports_ = 0;
};

}  // namespace plat
