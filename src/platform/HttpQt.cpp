/*
 * Runs one HTTP GET at a time through Qt's network access manager and reports its progress as
 * states. OpenURL drops any earlier reply, resets body, code and info, checks the address and
 * starts the request. The reply's handlers end the request through finished or fail, which clear
 * executing_ before reporting completion or an error. Every handler first compares its reply with
 * reply_, so signals from a dropped reply do nothing.
 */
#include "platform/Http.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace plat {

namespace {

bool isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    QHostAddress a;
    return a.setAddress(host) && a.isLoopback();
}

}  // namespace

QtHttp::QtHttp() : nam_(std::make_unique<QNetworkAccessManager>()) {}

QtHttp::~QtHttp() { dropReply(); }

void QtHttp::dropReply() {
    if (!reply_) return;
    QNetworkReply* r = reply_;
    reply_ = nullptr;
    // reply_ is already null and the reply is disconnected, so nothing the abort emits reaches the
    // handlers.
    QObject::disconnect(r, nullptr, nullptr, nullptr);
    if (r->isRunning()) r->abort();
    delete r;
}

void QtHttp::Cancel() {
    dropReply();
    executing_ = false;
}

void QtHttp::fail(int code, const QString& info) {
    executing_ = false;
    code_ = code;
    info_ = info;
    reportState(icError);
}

void QtHttp::OpenURL(const QString& url) {
    dropReply();
    body_.clear();
    code_ = 0;
    info_.clear();
    executing_ = true;
    reportState(icResolvingHost);

    const QUrl u(url, QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    if (!u.isValid() || u.host().isEmpty()) {
        fail(QNetworkReply::ProtocolInvalidOperationError, QStringLiteral("Ungültige Adresse"));
        return;
    }
    const bool loopback = isLoopbackHost(u.host());
    // Downloads must be authenticated; only a local server may speak plain HTTP.
    if (scheme != QLatin1String("https") && !(scheme == QLatin1String("http") && loopback)) {
        fail(QNetworkReply::ProtocolUnknownError, QStringLiteral("Nur HTTPS erlaubt"));
        return;
    }
    // Loopback requests bypass any proxy, and all others use the application's default proxy.
    nam_->setProxy(loopback ? QNetworkProxy(QNetworkProxy::NoProxy) : QNetworkProxy(QNetworkProxy::DefaultProxy));

    QNetworkRequest req(u);
    // Redirects from HTTPS down to plain HTTP are refused.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    reply_ = nam_->get(req);
    QNetworkReply* r = reply_;
    QObject::connect(r, &QNetworkReply::metaDataChanged, nam_.get(), [this, r] {
        if (r == reply_ && executing_) reportState(icReceivingResponse);
    });
    QObject::connect(r, &QNetworkReply::downloadProgress, nam_.get(), [this, r](qint64 received, qint64) {
        if (r != reply_ || received <= kMaxBody) return;
        // Aborting from inside the reply's own signal is allowed; deleting it is not.
        QObject::disconnect(r, nullptr, nam_.get(), nullptr);
        r->abort();
        fail(QNetworkReply::UnknownContentError, QStringLiteral("Antwort zu groß"));
    });
    QObject::connect(r, &QNetworkReply::finished, nam_.get(), [this, r] {
        if (r == reply_) finished();
    });
}

void QtHttp::finished() {
    QNetworkReply* r = reply_;
    const QVariant status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A valid status means an HTTP response arrived. Transport failures such as a refused
    // connection fall through to fail with Qt's error code and text.
    if (status.isValid()) {
        // Any HTTP status is a completed response: a 404 page reaches the caller's marker check.
        body_ = r->readAll();
        // An oversized body is discarded, so the caller never gets an overlong page.
        if (body_.size() > kMaxBody) {
            body_.clear();
            fail(QNetworkReply::UnknownContentError, QStringLiteral("Antwort zu groß"));
            return;
        }
        code_ = status.toInt();
        info_ = r->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        executing_ = false;
        reportState(icResponseCompleted);
        return;
    }
    fail(static_cast<int>(r->error()), r->errorString());
}

}  // namespace plat
