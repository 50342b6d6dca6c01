#include "automation/watcher/WebhookPoster.h"

#include "foundation/Console.h"
#include "platform/dispatch/MainThread.h"
#include "platform/time/Clock.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <atomic>
#include <memory>

namespace vidmira {

namespace {

// What went wrong, without the address that Qt's own error texts repeat.
QString transferFailure(QNetworkReply::NetworkError error, bool timedOut)
{
    if (timedOut)
        return QStringLiteral("The request timed out.");
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("The connection was refused.");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("The server closed the connection.");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("The server was not found.");
    case QNetworkReply::TimeoutError:
        return QStringLiteral("The request timed out.");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("A secure connection to the server could not be made.");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return QStringLiteral("The network is not reachable.");
    default:
        return QStringLiteral("The transfer failed (network error %1).").arg(QString::number(static_cast<int>(error)));
    }
}

} // namespace

WebhookPoster::WebhookPoster() = default;
WebhookPoster::~WebhookPoster() = default;

bool WebhookPoster::isPostable(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

void WebhookPoster::post(const QUrl& url, const QByteArray& json)
{
    if (!network_)
        network_ = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QNetworkReply* reply = network_->post(request, json);

    auto timedOut = std::make_shared<std::atomic<bool>>(false);
    QPointer<QNetworkReply> guard(reply);
    const platform::TimerId timer = platform::processClock().schedule(timeoutSeconds, [guard, timedOut] {
        platform::postToMain([guard, timedOut] {
            if (guard && guard->isRunning()) {
                timedOut->store(true);
                guard->abort();
            }
        });
    });
    // The event is delivered once the answer's status line is in; its body is never read,
    // so the transfer ends there instead of taking in whatever the receiver goes on sending.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply] {
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() && reply->isRunning())
            reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, timer, timedOut] {
        platform::processClock().cancel(timer);
        // Any HTTP answer is a delivered event, whatever its status.
        const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
        if (timedOut->load() || !answered)
            Console::log(QStringLiteral("🤖 AI watcher webhook failed: ") + transferFailure(reply->error(), timedOut->load()));
        reply->deleteLater();
    });
}

} // namespace vidmira
