#include "automation/llm/ModelServerExchange.h"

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

struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};

} // namespace

platform::MainTask<ModelServerReply> exchangeWithModelServer(QNetworkAccessManager& network, QUrl url,
                                                             std::optional<QByteArray> body,
                                                             double timeoutSeconds)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (body)
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(body ? network.post(request, *body) : network.get(request));

    auto timedOut = std::make_shared<std::atomic<bool>>(false);
    QPointer<QNetworkReply> guard(reply.get());
    const platform::TimerId timer = platform::processClock().schedule(timeoutSeconds, [guard, timedOut] {
        platform::postToMain([guard, timedOut] {
            if (guard && guard->isRunning()) {
                timedOut->store(true);
                guard->abort();
            }
        });
    });

    if (!reply->isFinished()) {
        QNetworkReply* raw = reply.get();
        auto finished = platform::awaitCompletion<void>([raw](std::function<void()> done) {
            QObject::connect(raw, &QNetworkReply::finished, raw, [done] { done(); });
        });
        co_await finished;
    }
    platform::processClock().cancel(timer);

    ModelServerReply result;
    if (timedOut->load()) {
        result.outcome = ModelServerReply::Outcome::timedOut;
        result.failure = QStringLiteral("The model server did not answer within %1 s.").arg(QString::number(timeoutSeconds));
        co_return result;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) {
        // An HTTP error status is still an answer; the caller reads it.
        result.outcome = ModelServerReply::Outcome::answered;
        result.httpStatus = status.toInt();
        result.body = reply->readAll();
        co_return result;
    }
    result.outcome = reply->error() == QNetworkReply::ConnectionRefusedError ? ModelServerReply::Outcome::refused
                                                                             : ModelServerReply::Outcome::failed;
    result.failure = reply->errorString();
    co_return result;
}

} // namespace vidmira
