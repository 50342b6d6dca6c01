#include "capture/CaptureModeDescription.h"

#include "capture/CaptureModeText.h"
#include "capture/PixelFormatText.h"

namespace vidmira {
namespace {

QString describe(int width, int height, double frameRate, const platform::CaptureFormat& format)
{
    return QStringLiteral("%1 × %2 @ %3 FPS • %4")
        .arg(QString::number(width), QString::number(height), formattedFPS(frameRate), fourcc(format));
}

} // namespace

QString captureModeDescription(const platform::CaptureFormat& format, double frameRate)
{
    return describe(format.width(), format.height(), frameRate, format);
}

QString captureModeDescription(const platform::CaptureFormat& format, double frameRate,
                               const std::optional<QSize>& deliveredFrameSize)
{
    if (!deliveredFrameSize || deliveredFrameSize->width() <= 0 || deliveredFrameSize->height() <= 0)
        return captureModeDescription(format, frameRate);
    QString text = describe(deliveredFrameSize->width(), deliveredFrameSize->height(), frameRate, format);
    if (*deliveredFrameSize != QSize(format.width(), format.height()))
        text += QStringLiteral(" (device reports %1 × %2)")
                    .arg(QString::number(format.width()), QString::number(format.height()));
    return text;
}

} // namespace vidmira
