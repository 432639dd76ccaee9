#include "platform/RealServices.h"

#include "platform/Form.h"

#include <sys/stat.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace plat {

int QtMessageBoxes::MsgBox(const QString& prompt, int style, const QString& title) {
    QMessageBox box(QApplication::activeWindow());
    box.setText(prompt);
    box.setWindowTitle(title.isEmpty() ? appTitle : title);
    switch (style & 0x70) {
    case vbCritical: box.setIcon(QMessageBox::Critical); break;
    case vbQuestion: box.setIcon(QMessageBox::Question); break;
    case vbExclamation: box.setIcon(QMessageBox::Warning); break;
    case vbInformation: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
    }
    struct B {
        QString text;
        int answer;
        QMessageBox::ButtonRole role;
    };
    std::vector<B> buttons;
    switch (style & 7) {
    case vbOKCancel: buttons = {{"OK", vbOK, QMessageBox::AcceptRole}, {"Abbrechen", vbCancel, QMessageBox::RejectRole}}; break;
    case vbAbortRetryIgnore:
        buttons = {{"Abbrechen", vbAbort, QMessageBox::RejectRole}, {"Wiederholen", vbRetry, QMessageBox::AcceptRole},
                   {"Ignorieren", vbIgnore, QMessageBox::AcceptRole}};
        break;
    case vbYesNoCancel:
        buttons = {{"Ja", vbYes, QMessageBox::YesRole}, {"Nein", vbNo, QMessageBox::NoRole},
                   {"Abbrechen", vbCancel, QMessageBox::RejectRole}};
        break;
    case vbYesNo: buttons = {{"Ja", vbYes, QMessageBox::YesRole}, {"Nein", vbNo, QMessageBox::NoRole}}; break;
    case vbRetryCancel:
        buttons = {{"Wiederholen", vbRetry, QMessageBox::AcceptRole}, {"Abbrechen", vbCancel, QMessageBox::RejectRole}};
        break;
    default: buttons = {{"OK", vbOK, QMessageBox::AcceptRole}}; break;
    }
    std::vector<QPushButton*> made;
    for (const auto& b : buttons) made.push_back(box.addButton(b.text, b.role));
    box.setDefaultButton(made[std::min(defaultButtonIndex(style), made.size() - 1)]);
    // Qt sizes the box by its text: a longer title would be cut ("Fehler b...mieren").
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(titleBarWidth(box.windowTitle(), box.font()), 0, QSizePolicy::Minimum,
                                      QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    {
        EventNest nest;  // the box's own event loop
        box.exec();
    }
    for (size_t i = 0; i < made.size(); ++i)
        if (box.clickedButton() == made[i]) return buttons[i].answer;
    // Closed by the window button: the cancel answer where there is one.
    for (const auto& b : buttons)
        if (b.answer == vbCancel) return vbCancel;
    return buttons.back().answer;
}

QString QtMessageBoxes::InputBox(const QString& prompt, const QString& title, const QString& defaultText) {
    bool ok = false;
    EventNest nest;
    QString s = QInputDialog::getText(QApplication::activeWindow(), title.isEmpty() ? appTitle : title, prompt,
                                      QLineEdit::Normal, defaultText, &ok);
    return ok ? s : QString();
}

namespace {

struct FilterEntry {
    QString text;
    QStringList patterns;
};

// "Text|*.a;*.b|Other|*.c" -> {"Text", {"*.a", "*.b"}}, {"Other", {"*.c"}}.
std::vector<FilterEntry> filterEntries(const QString& filter) {
    const QStringList parts = filter.split('|');
    std::vector<FilterEntry> out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& p : parts[i + 1].split(';', Qt::SkipEmptyParts))
            if (!p.trimmed().isEmpty()) patterns << p.trimmed();
        out.push_back({parts[i].trimmed(), patterns});
    }
    return out;
}

}  // namespace

bool FileFilterMatches(const QString& filter, const QString& fileName) {
    const QString name = QFileInfo(fileName).fileName();
    for (const FilterEntry& e : filterEntries(filter))
        for (const QString& p : e.patterns) {
            const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(p),
                                        QRegularExpression::CaseInsensitiveOption);
            if (re.match(name).hasMatch()) return true;
        }
    return false;
}

std::unique_ptr<QFileDialog> QtFileDialogs::makeDialog(QFileDialog::AcceptMode mode, const QString& title,
                                                       const QString& filter, const QString& preset) {
    auto d = std::make_unique<QFileDialog>(QApplication::activeWindow(), title);
    d->setAcceptMode(mode);
    d->setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // The widget dialog: its patterns match names in either letter case on every platform.
    d->setOption(QFileDialog::DontUseNativeDialog);
    QStringList qtFilters;
    for (const FilterEntry& e : filterEntries(filter))
        qtFilters << QStringLiteral("%1 (%2)").arg(e.text, e.patterns.join(' '));
    if (!qtFilters.isEmpty()) d->setNameFilters(qtFilters);
    d->setFilter(d->filter() & ~QDir::CaseSensitive);
    if (!preset.isEmpty()) {
        const QFileInfo fi(preset);
        if (fi.dir().exists()) d->setDirectory(fi.absolutePath());
        d->selectFile(fi.fileName());
    }
    return d;
}

namespace {
std::optional<QString> runDialog(std::unique_ptr<QFileDialog> d) {
    EventNest nest;
    if (d->exec() != QDialog::Accepted || d->selectedFiles().isEmpty()) return std::nullopt;
    const QString s = d->selectedFiles().constFirst();
    if (s.isEmpty()) return std::nullopt;
    return s;
}
}  // namespace

std::optional<QString> QtFileDialogs::ChooseOpen(const QString& title, const QString& filter, const QString& preset) {
    return runDialog(makeDialog(QFileDialog::AcceptOpen, title, filter, preset));
}

std::optional<QString> QtFileDialogs::ChooseSave(const QString& title, const QString& filter, const QString& preset) {
    return runDialog(makeDialog(QFileDialog::AcceptSave, title, filter, preset));
}

void RealExit::End() {
    if (beforeEnd) beforeEnd();
    std::fflush(nullptr);
    std::exit(0);
}

QString comDevicePath(const QString& confDir, int n) {
    const QString path = confDir + QString("/COM%1").arg(n);
    const QFileInfo link(path);
    // Only a link or a device node names a port: a plain file of that name must not take a port's place.
    if (link.isSymLink()) return link.symLinkTarget();
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISCHR(st.st_mode)) return link.absoluteFilePath();
    return QString("/dev/ttyUSB%1").arg(n - 1);
}

QtSerialPort::QtSerialPort(QString confDir) : confDir_(std::move(confDir)), serial_(makePort(port_)) {}

// The port's handlers reach this object: none may run while it goes.
QtSerialPort::~QtSerialPort() { QObject::disconnect(serial_.get(), nullptr, nullptr, nullptr); }

std::unique_ptr<QSerialPort> QtSerialPort::makePort(int n) {
    auto port = std::make_unique<QSerialPort>();
    port->setPortName(comDevicePath(confDir_, n));
    QObject::connect(port.get(), &QSerialPort::readyRead, [this] {
        ++readReports_;
        event_ = comEvReceive;
        if (onComm) onComm();
    });
    QSerialPort* p = port.get();
    QObject::connect(p, &QSerialPort::errorOccurred, [this, p](QSerialPort::SerialPortError e) { portError(p, e); });
    return port;
}

void QtSerialPort::portError(QSerialPort* p, QSerialPort::SerialPortError error) {
    // A device that hung up stays readable with nothing to read: Qt reports a resource error, or a read
    // error when the read's errno was stale, and its read notifier keeps firing until the port closes.
    // Open failures (port not open) and wait time-outs are no failure of the open port.
    if (error != QSerialPort::ResourceError && error != QSerialPort::ReadError) return;
    if (p != serial_.get() || !p->isOpen()) return;
    ++readReports_;
    p->close();
    p->clearError();
    portFailed();
}

bool QtSerialPort::openPort(QSerialPort& port) {
    port.setBaudRate(QSerialPort::Baud115200);
    port.setDataBits(QSerialPort::Data8);
    port.setParity(QSerialPort::NoParity);
    port.setStopBits(QSerialPort::OneStop);
    port.setFlowControl(QSerialPort::NoFlowControl);
    if (!port.open(QIODevice::ReadWrite)) return false;
    port.clear();
    return true;
}

bool QtSerialPort::setCommPort(int n) {
    if (serial_->isOpen() || n < 1 || n > 255) return false;
    port_ = n;
    return true;
}

bool QtSerialPort::setPortOpen(bool open) {
    if (!open) {
        if (serial_->isOpen()) serial_->close();
        portClosedOnPurpose();
        return true;
    }
    if (serial_->isOpen()) return false;  // already open counts as an error, as the classic control raises one
    // The link may have been made or changed since the number was set.
    serial_->setPortName(comDevicePath(confDir_, port_));
    return openPort(*serial_);
}

bool QtSerialPort::switchPort(int n) {
    if (n < 1 || n > 255) return false;
    if (serial_->isOpen() && port_ == n) return true;
    auto next = makePort(n);
    if (!openPort(*next)) return false;
    serial_->close();
    serial_ = std::move(next);
    port_ = n;
    return true;
}

bool QtSerialPort::output(std::uint8_t byte) {
    if (!serial_->isOpen()) return false;
    const char c = static_cast<char>(byte);
    if (serial_->write(&c, 1) != 1) return false;
    serial_->flush();
    return true;
}

QByteArray QtSerialPort::input() { return serial_->readAll(); }

bool QtSerialPort::waitForInput(double seconds) {
    if (!serial_->isOpen()) return false;
    // Whole milliseconds, at least one: the wait ends with the first byte anyway. readyRead (and so
    // onComm) is raised from inside the wait.
    const int ms = std::max(1, static_cast<int>(std::ceil(seconds * 1000.0)));
    return serial_->waitForReadyRead(ms);
}

}  // namespace plat
