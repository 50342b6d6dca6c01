#pragma once

#include "ui/ReleaseFeed.h"

#include <QObject>
#include <QString>

class QNetworkAccessManager;

namespace vidmira::ui {

// Mirrors whether an update check may run now: the build names a usable release feed and
// no check is under way. A check reads the feed, compares versions and reports; it never
// downloads or runs anything.
class UpdaterViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)

public:
    UpdaterViewModel(QString feedUrl, QString runningVersion, QObject* parent = nullptr);
    ~UpdaterViewModel() override;
    // The release feed and the version of this build; the feed is empty when it names none.
    static QString buildFeedUrl();
    static QString buildVersion();

    bool canCheckForUpdates() const { return canCheckForUpdates_; }
    const QString& runningVersion() const { return runningVersion_; }
    void checkForUpdates();

    // A feed larger than this is not a release feed.
    static constexpr qint64 maxFeedBytes = 64 * 1024;
    // A check, however its feed trickles in, ends after this many seconds of the process clock.
    static constexpr double checkTimeLimitSeconds = 30.0;

signals:
    void canCheckForUpdatesChanged();
    void checkFinished(const vidmira::ui::UpdateCheckResult& result);

private:
    void setCanCheck(bool value);

    QUrl feed_;
    QString runningVersion_;
    bool feedUsable_ = false;
    bool canCheckForUpdates_ = false;
    QNetworkAccessManager* network_ = nullptr;
};

} // namespace vidmira::ui
