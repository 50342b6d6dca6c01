#include "display/overlays/ScreenGeometry.h"

#include <cmath>

namespace vidmira {

ScreenRect screenRectFromQt(const QRect& rect, int referenceBottom)
{
    const double bottom = double(rect.y()) + rect.height();
    return {double(rect.x()), referenceBottom - bottom, double(rect.width()), double(rect.height())};
}

QRect qtRectFromScreen(const ScreenRect& rect, int referenceBottom)
{
    // Rounding the edges, not origin and size separately, keeps a rectangle that was read
    // from Qt exactly as it was and never lets two rounded halves add up to an extra pixel.
    const long left = std::lround(rect.minX());
    const long right = std::lround(rect.maxX());
    const long top = std::lround(referenceBottom - rect.maxY());
    const long bottom = std::lround(referenceBottom - rect.minY());
    return QRect(int(left), int(top), int(right - left), int(bottom - top));
}

} // namespace vidmira
