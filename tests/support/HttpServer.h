#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 for download tests. It serves bodies from a map by request
// path (as sent, percent-encoding included), answers unknown paths with 404 and a body, and can hold
// its answers for a while on the pump's clock. It runs in the test's thread, driven by the pump.
//
// The virtual pump advances 1 ms per pass without sleeping, while network I/O takes real time: a
// 10 s time-out on the virtual clock could pass in a fraction of a real second. pace() therefore
// sleeps a little real time on each pass while the client is busy, unless the server is deliberately
// holding the client's latest request: a local answer then always arrives in virtual time, and a
// held answer lets the virtual clock run to the time-out at full speed.
#include "platform/Services.h"

#include <QByteArray>
#include <QHostAddress>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace testsupport {

class HttpServer {
public:
    struct Page {
        int status = 200;
        QByteArray body;
    };

    explicit HttpServer(plat::Pump& pump) : pump_(pump) {
        server_ = std::make_unique<QTcpServer>();
        server_->listen(QHostAddress::LocalHost, 0);
        QObject::connect(server_.get(), &QTcpServer::newConnection, server_.get(), [this] { accept(); });
        pump_.addPoller(this, [this](double now) { poll(now); });
    }
    ~HttpServer() {
        pump_.removePollers(this);
        for (auto& c : conns_)
            if (c->socket) c->socket->abort();
        conns_.clear();
        server_->close();
    }
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    bool listening() const { return server_->isListening(); }
    quint16 port() const { return server_->serverPort(); }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

    void serve(const QString& path, const QByteArray& body, int status = 200) { pages_[path] = {status, body}; }
    void remove(const QString& path) { pages_.erase(path); }
    // Answers are sent this many seconds (pump clock) after the request arrived.
    void setDelay(double seconds) { delay_ = seconds; }
    // busy: the client waits for an answer; started: the number of requests it has started so far.
    void pace(std::function<bool()> busy, std::function<int()> started) {
        busy_ = std::move(busy);
        started_ = std::move(started);
    }

    // Request paths in arrival order.
    QStringList requests;
    // The body of the 404 answer.
    QByteArray notFoundBody = "<html><body><h1>404 Not Found</h1></body></html>";

    // The latest request has arrived and its answer is being held back.
    bool holdingLatest() const {
        if (conns_.empty()) return false;
        const Conn& c = *conns_.back();
        return c.answered && !c.sent && c.socket;
    }

private:
    struct Conn {
        QPointer<QTcpSocket> socket;
        QByteArray in;
        bool answered = false;  // the request is complete and its answer decided
        bool sent = false;
        double due = 0;
        QByteArray out;
    };

    void accept() {
        while (QTcpSocket* s = server_->nextPendingConnection()) {
            auto c = std::make_shared<Conn>();
            c->socket = s;
            QObject::connect(s, &QTcpSocket::readyRead, s, [this, c] { read(*c); });
            QObject::connect(s, &QTcpSocket::disconnected, s, [s] { s->deleteLater(); });
            conns_.push_back(c);
            read(*c);
        }
    }

    void read(Conn& c) {
        if (!c.socket || c.answered) return;
        c.in += c.socket->readAll();
        const qsizetype end = c.in.indexOf("\r\n\r\n");
        if (end < 0) return;
        const QList<QByteArray> requestLine = c.in.left(c.in.indexOf("\r\n")).split(' ');
        const QString path = requestLine.size() >= 2 ? QString::fromLatin1(requestLine[1]) : QString();
        requests << path;
        const auto it = pages_.find(path);
        const Page page = it != pages_.end() ? it->second : Page{404, notFoundBody};
        QByteArray head = "HTTP/1.1 " + QByteArray::number(page.status) + " " + reason(page.status) + "\r\n";
        head += "Content-Type: application/octet-stream\r\n";
        head += "Content-Length: " + QByteArray::number(page.body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        c.out = head + page.body;
        c.answered = true;
        c.due = pump_.now() + delay_;
        poll(pump_.now());
    }

    void poll(double now) {
        for (auto& c : conns_) {
            if (!c->answered || c->sent || !c->socket || now < c->due) continue;
            c->sent = true;
            c->socket->write(c->out);
            c->socket->disconnectFromHost();
        }
        std::erase_if(conns_, [](const std::shared_ptr<Conn>& c) { return !c->socket; });
        if (!busy_ || !busy_()) return;
        const bool held = started_ && requests.size() >= started_() && holdingLatest();
        if (!held) QThread::usleep(500);
    }

    static QByteArray reason(int status) {
        switch (status) {
        case 200: return "OK";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        default: return "Status";
        }
    }

    plat::Pump& pump_;
    std::unique_ptr<QTcpServer> server_;
    std::map<QString, Page> pages_;
    std::vector<std::shared_ptr<Conn>> conns_;
    double delay_ = 0;
    std::function<bool()> busy_;
    std::function<int()> started_;
};

}  // namespace testsupport
