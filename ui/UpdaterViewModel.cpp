#include "ui/UpdaterViewModel.h"

#include "platform/dispatch/MainThread.h"
#include "platform/time/Clock.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <memory>

#ifndef VIDMIRA_UPDATE_FEED_URL
#define VIDMIRA_UPDATE_FEED_URL ""
#endif
#ifndef VIDMIRA_VERSION
#define VIDMIRA_VERSION ""
#endif

namespace vidmira::ui {

QString UpdaterViewModel::buildFeedUrl()
{
    return QStringLiteral(VIDMIRA_UPDATE_FEED_URL);
}

QString UpdaterViewModel::buildVersion()
{
    return QStringLiteral(VIDMIRA_VERSION);
}

UpdaterViewModel::UpdaterViewModel(QString feedUrl, QString runningVersion, QObject* parent)
    : QObject(parent)
    , feed_(feedUrl, QUrl::StrictMode)
    , runningVersion_(std::move(runningVersion))
{
    feedUsable_ = !feedUrl.isEmpty() && isUsableFeedUrl(feed_);
    canCheckForUpdates_ = feedUsable_;
}

UpdaterViewModel::~UpdaterViewModel() = default;

void UpdaterViewModel::setCanCheck(bool value)
{
    if (canCheckForUpdates_ == value)
        return;
    canCheckForUpdates_ = value;
    emit canCheckForUpdatesChanged();
}

void UpdaterViewModel::checkForUpdates()
{
    if (!canCheckForUpdates_)
        return;
    if (!network_)
        network_ = new QNetworkAccessManager(this);
    setCanCheck(false);
    QNetworkRequest request(feed_);
    request.setTransferTimeout(15000);
    QNetworkReply* reply = network_->get(request);

    // The feed is read as it arrives and no further than the limit: past it the check ends,
    // whatever the server goes on sending.
    auto body = std::make_shared<QByteArray>();
    auto tooLarge = std::make_shared<bool>(false);
    const auto drain = [reply, body, tooLarge] {
        if (*tooLarge)
            return;
        body->append(reply->read(maxFeedBytes + 1 - body->size()));
        if (body->size() > maxFeedBytes) {
            *tooLarge = true;
            body->clear();
            reply->abort();
        }
    };
    connect(reply, &QNetworkReply::readyRead, reply, drain);
    // The transfer timeout only notices silence; a feed that trickles a byte now and then
    // would hold the check, and the menu item, for good.
    QPointer<QNetworkReply> guard(reply);
    const platform::TimerId limit = platform::processClock().schedule(checkTimeLimitSeconds, [guard] {
        platform::postToMain([guard] {
            if (guard && guard->isRunning())
                guard->abort();
        });
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, body, tooLarge, drain, limit] {
        platform::processClock().cancel(limit);
        reply->deleteLater();
        drain();
        UpdateCheckResult result;
        if (*tooLarge)
            result = {UpdateCheckResult::Kind::malformed, std::nullopt};
        else if (reply->error() == QNetworkReply::NoError)
            result = judgeReleaseFeed(*body, runningVersion_);
        setCanCheck(feedUsable_);
        emit checkFinished(result);
    });
}

} // namespace vidmira::ui
