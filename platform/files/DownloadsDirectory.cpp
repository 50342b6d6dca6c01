#include "platform/files/DownloadsDirectory.h"

#include "platform/paths/HomeDirectory.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace vidmira::platform {

std::optional<QString> downloadDirFromUserDirs(const QString& text, const QString& home)
{
    static const QRegularExpression line(QStringLiteral(R"(^\s*XDG_DOWNLOAD_DIR\s*=\s*"([^"]*)\"\s*$)"),
                                         QRegularExpression::MultilineOption);
    std::optional<QString> result;
    auto matches = line.globalMatch(text);
    while (matches.hasNext()) {
        QString value = matches.next().captured(1);
        if (value.startsWith(QStringLiteral("$HOME")))
            value = home + value.mid(5);
        if (!value.startsWith(u'/'))
            continue;
        if (QDir::cleanPath(value) == QDir::cleanPath(home))
            continue;
        result = QDir::cleanPath(value);
    }
    return result;
}

std::optional<QString> downloadsDirectory()
{
    const QString home = QString::fromStdString(homeDirectory());
    if (home.isEmpty())
        return std::nullopt;
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!config.startsWith(u'/'))
        config = home + QStringLiteral("/.config");
    QFile userDirs(config + QStringLiteral("/user-dirs.dirs"));
    if (userDirs.open(QIODevice::ReadOnly)) {
        if (auto named = downloadDirFromUserDirs(QString::fromUtf8(userDirs.readAll()), home))
            return named;
    }
    return home + QStringLiteral("/Downloads");
}

} // namespace vidmira::platform
