/*
 * Carries one HTTP request to its end as a coroutine and sorts the result into answered, refused,
 * timed out or failed. A process-clock timer and a size check can each abort the transfer, and
 * each leaves a flag that the code after the wait reads. Those flags are tested before the reply's
 * own status, because an aborted reply may already carry an HTTP status and would otherwise pass
 * for an answer. The body of an answer is parsed on a separate queue before the coroutine returns.
 */
#include "automation/llm/ModelServerExchange.h"

#include "platform/dispatch/MainThread.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/time/Clock.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <atomic>
#include <memory>

namespace vidmira {

namespace {

// Qt forbids deleting a reply directly in a slot connected to its finished signal, and the
// coroutine that owns this one is woken from there.
struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};

QString sizeText(qint64 bytes)
{
    // Whole multiples read as MiB: 4194304 gives "4 MiB", while 1500 gives "1500 bytes".
    if (bytes % (1024 * 1024) == 0)
        return QString::number(bytes / (1024 * 1024)) + QStringLiteral(" MiB");
    return QString::number(bytes) + QStringLiteral(" bytes");
}

// A model list or an answer of a few MiB takes the main thread tens of milliseconds to
// parse, so it is parsed on a queue of its own.
platform::CompletionAwaiter<QJsonDocument> parsedOffMain(const QByteArray& body)
{
    static platform::SerialQueue* const queue = new platform::SerialQueue("ModelServer.replies");
    return platform::awaitCompletion<QJsonDocument>([body](std::function<void(QJsonDocument)> done) {
        queue->async([body, done] { done(QJsonDocument::fromJson(body)); });
    });
}

} // namespace

platform::MainTask<ModelServerReply> exchangeWithModelServer(QNetworkAccessManager& network, QUrl url,
                                                             std::optional<QByteArray> body,
                                                             double timeoutSeconds, qint64 maxReplyBytes)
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
            // The reply may have finished or gone between the timer firing and this running on the
            // main thread; the flag then stays unset, so a finished reply is not reported as late.
            if (guard && guard->isRunning()) {
                timedOut->store(true);
                guard->abort();
            }
        });
    });

    // Drained as it arrives, so that no more than the limit is ever held; past it the
    // exchange is cut off.
    auto received = std::make_shared<QByteArray>();
    auto tooLarge = std::make_shared<bool>(false);
    const auto drain = [raw = reply.get(), received, tooLarge, maxReplyBytes] {
        if (*tooLarge)
            return;
        // Asks for one byte past the limit: with a limit of 10 and 8 held, at most 3 are read. A
        // total of 11 proves the body too large, while exactly 10 still passes.
        received->append(raw->read(maxReplyBytes + 1 - received->size()));
        if (received->size() > maxReplyBytes) {
            *tooLarge = true;
            received->clear();
            // The flag is already set here, since abort() emits finished and the code after the
            // wait must find it.
            raw->abort();
        }
    };
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), drain);

    // finished is emitted once, so waiting for it on a reply that has already finished would never
    // end.
    if (!reply->isFinished()) {
        QNetworkReply* raw = reply.get();
        auto finished = platform::awaitCompletion<void>([raw](std::function<void()> done) {
            QObject::connect(raw, &QNetworkReply::finished, raw, [done] { done(); });
        });
        co_await finished;
    }
    platform::processClock().cancel(timer);

    ModelServerReply result;
    // Picks up bytes still unread when the reply finished. They can pass the limit too, so the
    // flag is tested again afterwards.
    if (!*tooLarge)
        drain();
    if (*tooLarge) {
        result.outcome = ModelServerReply::Outcome::failed;
        result.failure = QStringLiteral("The model server's answer is larger than %1.").arg(sizeText(maxReplyBytes));
        co_return result;
    }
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
        result.body = std::move(*received);
        auto parsing = parsedOffMain(result.body);
        result.json = co_await parsing;
        co_return result;
    }
    result.outcome = reply->error() == QNetworkReply::ConnectionRefusedError ? ModelServerReply::Outcome::refused
                                                                             : ModelServerReply::Outcome::failed;
    result.failure = reply->errorString();
    co_return result;
}

} // namespace vidmira
