#include "windowsizing/MainWindowGeometry.h"

#include <algorithm>
#include <cmath>

namespace vidmira {

std::optional<QSizeF> fittedContentSize(std::int32_t width, std::int32_t height, QSizeF visibleSize)
{
    if (width < 1 || height < 1 || !(visibleSize.width() >= 1) || !(visibleSize.height() >= 1))
        return std::nullopt;
    double w = width;
    double h = height;
    const double vw = visibleSize.width();
    const double vh = visibleSize.height();
    if (vw < w || vh < h) {
        const double scale = std::min(vh / h, vw / w);
        h = std::floor(scale * h);
        w = std::floor(scale * w);
    }
    // A very narrow mode can scale a side below one point.
    return QSizeF(std::max(w, 1.0), std::max(h, 1.0));
}

QPointF centredOrigin(const QRectF& visibleFrame, QSizeF size)
{
    constexpr double centring = 0.5;
    return {visibleFrame.x() + (visibleFrame.width() - size.width()) * centring,
            visibleFrame.y() + (visibleFrame.height() - size.height()) * centring};
}

std::optional<QSize> contentAspectRatio(std::int32_t width, std::int32_t height)
{
    if (width < 1 || height < 1)
        return std::nullopt;
    return QSize(width, height);
}

std::optional<QRectF> usableVisibleFrame(const std::optional<QRectF>& windowScreen,
                                         const std::optional<QRectF>& mainScreen)
{
    const auto hasArea = [](const std::optional<QRectF>& frame) {
        return frame && frame->width() >= 1 && frame->height() >= 1;
    };
    if (hasArea(windowScreen))
        return windowScreen;
    if (hasArea(mainScreen))
        return mainScreen;
    return std::nullopt;
}

} // namespace vidmira
