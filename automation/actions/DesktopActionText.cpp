#include "automation/actions/DesktopActionText.h"
#include "capture/CaptureModeText.h"

#include <QHash>
#include <QJsonDocument>

namespace vidmira {

QString actionModeDescription(const AutomationCaptureMode& mode)
{
    return QString::number(mode.width) + u'x' + QString::number(mode.height) + QStringLiteral(" @ ")
           + formattedFPS(mode.framesPerSecond)
           + QStringLiteral(" FPS \u2022 ") + mode.pixelFormat;
}

QJsonObject actionDeviceMap(const std::vector<AutomationCaptureDevice>& devices)
{
    QHash<QString, int> counts;
    for (const auto& device : devices)
        ++counts[device.name];
    QJsonObject map;
    for (const auto& device : devices) {
        const QString key =
            counts.value(device.name) == 1 ? device.name : device.name + QStringLiteral(" [") + device.id + u']';
        // A key can still be taken: a device may be named like another's bracketed key, or
        // two entries may share name and id. A number keeps every device in the map.
        QString unique = key;
        for (int n = 2; map.contains(unique); ++n)
            unique = key + QStringLiteral(" (") + QString::number(n) + u')';
        map.insert(unique, device.id);
    }
    return map;
}

QString actionJSON(const QJsonObject& record)
{
    // Qt indents by four spaces; strings hold no raw line breaks, so every line's leading
    // run is indentation only and halving it gives two spaces a level.
    const QString indented = QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Indented));
    QStringList lines = indented.split(u'\n');
    for (QString& line : lines) {
        qsizetype spaces = 0;
        while (spaces < line.size() && line.at(spaces) == u' ')
            ++spaces;
        line.remove(0, spaces / 2);
    }
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines.join(u'\n');
}

QString compactJSON(const QJsonObject& map)
{
    return QString::fromUtf8(QJsonDocument(map).toJson(QJsonDocument::Compact));
}

} // namespace vidmira
