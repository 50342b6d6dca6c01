#include "ui/AboutContent.h"

namespace vidmira::ui {

AboutContent aboutContent(const QString& buildVersion, const QString& publisher, QDate today)
{
    const QString version = buildVersion.trimmed().isEmpty() ? QStringLiteral("1.0") : buildVersion.trimmed();
    const QString who = publisher.trimmed().isEmpty() ? defaultPublisher : publisher.trimmed();
    return {
        .windowTitle = QStringLiteral("About Vidmira"),
        .name = QStringLiteral("Vidmira"),
        .version = QStringLiteral("Version ") + version,
        .description = QStringLiteral("Vidmira is designed to seamlessly display video input devices. Switch "
                                      "between devices and resolutions with ease."),
        .notice = QStringLiteral("© %1 %2").arg(today.year()).arg(who),
        .closeTitle = QStringLiteral("Close"),
    };
}

} // namespace vidmira::ui
