#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QUrl>

#include <optional>

namespace vidmira::ui {

// The newest release as the release feed names it: a JSON object
// {"version": "1.2.0", "url": "https://…/releases/1.2.0"}. Only facts are read; nothing
// from the feed is downloaded or run.
struct Release {
    QString version;
    QUrl page;
};

// Absent for anything but an object with a dotted numeric version and an https page.
std::optional<Release> parseReleaseFeed(const QByteArray& body);

// Dotted numeric versions part by part, missing parts counting as 0 ("1.2" == "1.2.0");
// absent when either is not such a version.
std::optional<int> compareVersions(const QString& a, const QString& b);

// Whether the feed may be asked: https, or plain http to this machine (a local mirror).
bool isUsableFeedUrl(const QUrl& url);

struct UpdateCheckResult {
    enum class Kind { newer, upToDate, malformed, unreachable };
    Kind kind = Kind::unreachable;
    std::optional<Release> release;
};

// What a feed body means for the running version.
UpdateCheckResult judgeReleaseFeed(const QByteArray& body, const QString& runningVersion);

// An address as it is shown to the user: decoded, but for the characters that reorder the
// text around them, which stay percent-encoded.
QString displayedAddress(const QUrl& url);

// The message told to the user for a result.
QString updateCheckMessage(const UpdateCheckResult& result, const QString& runningVersion);

} // namespace vidmira::ui

Q_DECLARE_METATYPE(vidmira::ui::UpdateCheckResult)
