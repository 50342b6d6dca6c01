#include "ui/UpdaterViewModel.h"

#include <QUrl>

#ifndef VIDMIRA_UPDATE_FEED_URL
#define VIDMIRA_UPDATE_FEED_URL ""
#endif

namespace vidmira::ui {

QString UpdaterViewModel::buildFeedUrl()
{
    return QStringLiteral(VIDMIRA_UPDATE_FEED_URL);
}

UpdaterViewModel::UpdaterViewModel(QString feedUrl, QObject* parent)
    : QObject(parent)
    , feedUrl_(std::move(feedUrl))
{
    const QUrl url(feedUrl_, QUrl::StrictMode);
    canCheckForUpdates_ = !feedUrl_.isEmpty() && url.isValid() && url.scheme() == QLatin1String("https");
}

void UpdaterViewModel::checkForUpdates()
{
    if (canCheckForUpdates_)
        emit checkRequested();
}

} // namespace vidmira::ui
