#include "capture/controller/CaptureDriftText.h"

#include "platform/text/NumberText.h"

namespace vidmira {
namespace {

QString sizeText(QSize size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

} // namespace

QString captureDriftText(QSize actualFormat, double actualFrameRate, const std::optional<QSize>& delivered,
                         QSize selectedFormat, double selectedFrameRate)
{
    return QStringLiteral("⚠️ Active capture settings changed unexpectedly: device %1 @ %2 FPS, delivered frame %3, "
                          "expected %4 @ %5 FPS.")
        .arg(sizeText(actualFormat), platform::fixedQ(actualFrameRate, 3),
             delivered ? sizeText(*delivered) : QStringLiteral("none"), sizeText(selectedFormat),
             platform::fixedQ(selectedFrameRate, 3));
}

} // namespace vidmira
