#include "ui/ReleaseFeed.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <vector>

namespace vidmira::ui {

namespace {

std::optional<std::vector<int>> versionParts(const QString& text)
{
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    if (parts.isEmpty() || parts.size() > 4)
        return std::nullopt;
    std::vector<int> numbers;
    for (const QString& part : parts) {
        if (part.isEmpty() || part.size() > 6)
            return std::nullopt;
        for (const QChar c : part)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        numbers.push_back(part.toInt());
    }
    return numbers;
}

// The characters that change the direction of the text around them: shown as they are, a
// right-to-left override turns ".../gnp.exe" into what reads as ".../exe.png".
bool isDirectionControl(char32_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

} // namespace

QString displayedAddress(const QUrl& url)
{
    QString shown;
    for (const char32_t c : url.toString().toUcs4()) {
        const QString character = QString::fromUcs4(&c, 1);
        if (isDirectionControl(c))
            shown += QString::fromLatin1(character.toUtf8().toPercentEncoding());
        else
            shown += character;
    }
    return shown;
}

std::optional<int> compareVersions(const QString& a, const QString& b)
{
    const auto left = versionParts(a);
    const auto right = versionParts(b);
    if (!left || !right)
        return std::nullopt;
    for (std::size_t i = 0; i < std::max(left->size(), right->size()); ++i) {
        const int x = i < left->size() ? (*left)[i] : 0;
        const int y = i < right->size() ? (*right)[i] : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

std::optional<Release> parseReleaseFeed(const QByteArray& body)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QString version = object.value(QStringLiteral("version")).toString();
    const QUrl page(object.value(QStringLiteral("url")).toString(), QUrl::StrictMode);
    if (!versionParts(version) || !page.isValid() || page.scheme() != QLatin1String("https") || page.host().isEmpty())
        return std::nullopt;
    return Release{version.trimmed(), page};
}

bool isUsableFeedUrl(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    return url.scheme() == QLatin1String("http") && QHostAddress(url.host()).isLoopback();
}

UpdateCheckResult judgeReleaseFeed(const QByteArray& body, const QString& runningVersion)
{
    const auto release = parseReleaseFeed(body);
    if (!release)
        return {UpdateCheckResult::Kind::malformed, std::nullopt};
    const auto order = compareVersions(runningVersion, release->version);
    if (!order)
        return {UpdateCheckResult::Kind::malformed, std::nullopt};
    return {*order < 0 ? UpdateCheckResult::Kind::newer : UpdateCheckResult::Kind::upToDate, release};
}

QString updateCheckMessage(const UpdateCheckResult& result, const QString& runningVersion)
{
    switch (result.kind) {
    case UpdateCheckResult::Kind::newer:
        return QStringLiteral("Vidmira %1 is available (this is %2). Download it from %3")
            .arg(result.release->version, runningVersion, displayedAddress(result.release->page));
    case UpdateCheckResult::Kind::upToDate:
        return QStringLiteral("Vidmira %1 is the newest version.").arg(runningVersion);
    case UpdateCheckResult::Kind::malformed:
        return QStringLiteral("The release feed could not be read.");
    case UpdateCheckResult::Kind::unreachable:
        break;
    }
    return QStringLiteral("The release feed could not be reached.");
}

} // namespace vidmira::ui
