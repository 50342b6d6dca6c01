/*
 * Fits a user's capture rectangle to a frame and derives the fingerprint region and the snapshot
 * crop from that one clipped result.
 */
#include "frames/CaptureAreaGeometry.h"

#include <cmath>

namespace vidmira {

std::optional<QRectF> captureAreaOnFrame(const QRectF& area, QSize frame)
{
    const QRectF bounds(0, 0, frame.width(), frame.height());
    const QRectF onFrame = area.normalized().intersected(bounds);
    // An area that merely touches the frame's edge has no width or height left and counts as
    // absent.
    if (onFrame.isEmpty())
        return std::nullopt;
    return onFrame;
}

std::optional<QRectF> fingerprintRegion(const QRectF& area, QSize frame)
{
    auto region = captureAreaOnFrame(area, frame);
    // Stricter than the snapshot crop: a strip from x 10.0 to 10.5 is refused here, yet rounds out
    // to a crop one pixel wide.
    if (!region || region->width() < 1.0 || region->height() < 1.0)
        return std::nullopt;
    return region;
}

QRect wholePixelRect(const QRectF& region)
{
    const int x0 = static_cast<int>(std::floor(region.left()));
    const int y0 = static_cast<int>(std::floor(region.top()));
    const int x1 = static_cast<int>(std::ceil(region.right()));
    const int y1 = static_cast<int>(std::ceil(region.bottom()));
    // Edges are rounded, not the size: left 12.7 and width 640.9 end at 653.6, giving 12 to 654
    // and a width of 642.
    return QRect(x0, y0, x1 - x0, y1 - y0);
}

std::optional<QRect> snapshotCropRect(const QRectF& area, QSize frame)
{
    auto onFrame = captureAreaOnFrame(area, frame);
    if (!onFrame)
        return std::nullopt;
    const QRect crop = wholePixelRect(*onFrame);
    if (crop.isEmpty())
        return std::nullopt;
    return crop;
}

} // namespace vidmira
