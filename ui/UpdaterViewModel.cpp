#include "ui/UpdaterViewModel.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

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
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > maxFeedBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        UpdateCheckResult result;
        if (reply->error() == QNetworkReply::NoError)
            result = judgeReleaseFeed(reply->read(maxFeedBytes + 1), runningVersion_);
        setCanCheck(feedUsable_);
        emit checkFinished(result);
    });
}

} // namespace vidmira::ui
