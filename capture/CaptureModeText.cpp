#include "capture/CaptureModeText.h"

#include "foundation/Console.h"
#include "capture/PixelFormatText.h"
#include "platform/text/NumberText.h"

#include <QStringList>

#include <cmath>
#include <cstdint>

namespace vidmira {

QString formattedFPS(double rate)
{
    const double whole = std::round(rate);
    // Only a whole number that fits a 64-bit integer may be converted to one.
    const bool fits = std::isfinite(whole) && whole >= -9223372036854775808.0 && whole < 9223372036854775808.0;
    if (fits && std::abs(rate - whole) < 0.01)
        return QString::number(static_cast<std::int64_t>(whole));
    return platform::fixedQ(rate, 2);
}

QString label(const CaptureDeviceFormat& mode)
{
    if (!mode.format || !mode.format->hasDescription()) {
        Console::log("⚠️ Skipped invalid format description in label(for:)");
        return QStringLiteral("Invalid Format");
    }
    return QString::number(mode.format->width()) + u'x' + QString::number(mode.format->height()) + QStringLiteral(" @ ")
        + formattedFPS(mode.frameRate) + QStringLiteral("fps \u2022 ") + fourcc(*mode.format);
}

QString detailedLabel(const CaptureDeviceFormat& mode)
{
    if (!mode.format)
        return {};
    const auto& format = *mode.format;
    QString text = QString::number(format.width()) + u'x' + QString::number(format.height()) + QStringLiteral(" \u2022 FPS: ")
        + platform::fixedQ(mode.frameRate, 2) + QStringLiteral(" \u2022 ") + fourcc(format) + QStringLiteral(" '")
        + stringForFourCharCode(format.pixelFormat()) + u'\'';
    QStringList entries;
    for (const auto& extension : format.extensions()) {
        if (extension.key.empty() && extension.value.empty())
            continue;
        entries.append(QStringLiteral("  - ") + QString::fromStdString(extension.key) + QStringLiteral(": ") + QString::fromStdString(extension.value));
    }
    if (!entries.isEmpty())
        text += QStringLiteral(" \u2022 ") + entries.join(QStringLiteral(" \u2022 "));
    return text;
}

} // namespace vidmira
