#pragma once

#include <QObject>
#include <QString>

namespace vidmira::ui {

// Mirrors whether an update check may run now. Checks read the release feed the build
// names; a build without a feed offers no check.
class UpdaterViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)

public:
    explicit UpdaterViewModel(QString feedUrl, QObject* parent = nullptr);
    // The release feed this build names; empty when it names none.
    static QString buildFeedUrl();

    bool canCheckForUpdates() const { return canCheckForUpdates_; }
    const QString& feedUrl() const { return feedUrl_; }
    void checkForUpdates();

signals:
    void canCheckForUpdatesChanged();
    void checkRequested();

private:
    QString feedUrl_;
    bool canCheckForUpdates_ = false;
};

} // namespace vidmira::ui
