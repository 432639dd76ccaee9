#pragma once
// The internet control: one HTTP GET at a time, its state numbers, response code and info.
// OpenURL starts the request and returns at once; the request runs while the pump pumps, and the
// caller's wait loop polls StillExecuting / InetState until it is done. That keeps every wait on
// the program's pump (no nested event loop) and lets the caller's time-out box work.
#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace plat {

// State numbers as the control reports them through StateChanged.
enum InetStateNumber : int {
    icNone = 0,
    icResolvingHost = 1,
    icHostResolved = 2,
    icConnecting = 3,
    icConnected = 4,
    icRequesting = 5,
    icRequestSent = 6,
    icReceivingResponse = 7,
    icResponseReceived = 8,
    icDisconnecting = 9,
    icDisconnected = 10,
    icError = 11,
    icResponseCompleted = 12,
};

class Http {
public:
    virtual ~Http() = default;
    // Stops a running request (no state is reported for it afterwards).
    virtual void Cancel() = 0;
    // Starts a GET of url. Reports icResolvingHost at once; later icResponseCompleted (any HTTP status,
    // 404 included: its body is delivered) or icError (no HTTP response at all).
    virtual void OpenURL(const QString& url) = 0;
    // The whole body of the last completed response.
    virtual QByteArray ResponseBody() const = 0;
    virtual bool StillExecuting() const = 0;
    // HTTP status of a completed response; for icError the error number of the network layer.
    virtual int ResponseCode() const = 0;
    virtual QString ResponseInfo() const = 0;

    // The last state reported (polled by the download's wait loop).
    int InetState() const { return state_; }
    // The state event; runs on every state change, after InetState is updated.
    std::function<void(int)> StateChanged;

protected:
    void reportState(int s) {
        state_ = s;
        if (StateChanged) StateChanged(s);
    }

private:
    int state_ = icNone;
};

// On QNetworkAccessManager: HTTPS with certificate checks; plain HTTP only to the loopback host
// (local test servers). Bodies above kMaxBody end the request with icError.
class QtHttp : public Http {
public:
    static constexpr qint64 kMaxBody = 32 * 1024 * 1024;
    QtHttp();
    ~QtHttp() override;
    void Cancel() override;
    void OpenURL(const QString& url) override;
    QByteArray ResponseBody() const override { return body_; }
    bool StillExecuting() const override { return executing_; }
    int ResponseCode() const override { return code_; }
    QString ResponseInfo() const override { return info_; }

private:
    void finished();
    void dropReply();
    void fail(int code, const QString& info);

    std::unique_ptr<QNetworkAccessManager> nam_;
    QNetworkReply* reply_ = nullptr;  // deleted outside its own signals
    bool executing_ = false;
    QByteArray body_;
    int code_ = 0;
    QString info_;
};

}  // namespace plat
