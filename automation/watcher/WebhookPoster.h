#pragma once

#include <QByteArray>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;

namespace vidmira {

// Posts the watcher's events as JSON, once each, without waiting for the answer. A failed
// transfer is logged in words of our own that never name the address: a webhook URL often
// carries its secret in the path or query. The answer's status is not examined, and the
// transfer ends as soon as it arrives: nothing of the answer's body is read or kept.
// Main thread.
class WebhookPoster {
public:
    static constexpr double timeoutSeconds = 60.0;

    WebhookPoster();
    ~WebhookPoster();

    // Only http and https addresses with a host are posted: another scheme could reach a
    // local file or a handler the user never meant for this.
    static bool isPostable(const QUrl& url);

    void post(const QUrl& url, const QByteArray& json);

private:
    std::unique_ptr<QNetworkAccessManager> network_;
};

} // namespace vidmira
