#pragma once

#include "automation/watcher/UrlOpener.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <memory>

namespace vidmira {

// Where the desktop portal's URL opening is found on the bus.
struct OpenUriPortalNames {
    QString service = QStringLiteral("org.freedesktop.portal.Desktop");
    QString path = QStringLiteral("/org/freedesktop/portal/desktop");
    QString interface = QStringLiteral("org.freedesktop.portal.OpenURI");
};

// Opens URLs through the desktop portal on the session bus (OpenURI): the link travels in
// a bus message to the user's own portal, never on a command line that every local user
// can read. Not taken: no bus, no portal, the portal's error, or the portal's answer that
// the request ended without an application. A user who cancels the portal's chooser took
// the decision; that is no failure.
class DesktopPortalUrlOpener final : public UrlOpener {
public:
    // The time the portal has to accept a request, and the time its answer is waited for
    // (an application chooser may wait for the user).
    static constexpr int callTimeoutMs = 10000;
    static constexpr int answerTimeoutMs = 120000;

    explicit DesktopPortalUrlOpener(QDBusConnection connection, OpenUriPortalNames names = {});
    // Requests still under way end with it, their done never called: its owner is going.
    ~DesktopPortalUrlOpener() override;

    void open(const QUrl& url, Done done) override;

private:
    QDBusConnection connection_;
    OpenUriPortalNames names_;
    // Parent of the requests under way.
    std::unique_ptr<QObject> requests_;
};

} // namespace vidmira
