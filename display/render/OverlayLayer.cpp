#include "display/render/OverlayLayer.h"

#include <algorithm>
#include <cstdint>

namespace vidmira {

namespace {

bool tileHasAlpha(const QImage& image, int left, int top, int width, int height)
{
    for (int y = top; y < top + height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        for (int x = left; x < left + width; ++x)
            if ((row[x] >> 24) != 0)
                return true;
    }
    return false;
}

} // namespace

std::vector<QRect> visibleTileRuns(const QImage& premultiplied, int tile)
{
    std::vector<QRect> runs;
    if (premultiplied.isNull() || tile < 1)
        return runs;
    const QImage image = premultiplied.format() == QImage::Format_ARGB32_Premultiplied
        ? premultiplied
        : premultiplied.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width();
    const int h = image.height();
    for (int top = 0; top < h; top += tile) {
        const int height = std::min(tile, h - top);
        int runStart = -1;
        for (int left = 0; left < w; left += tile) {
            const int width = std::min(tile, w - left);
            const bool kept = tileHasAlpha(image, left, top, width, height);
            if (kept && runStart < 0)
                runStart = left;
            if (!kept && runStart >= 0) {
                runs.emplace_back(runStart, top, left - runStart, height);
                runStart = -1;
            }
        }
        if (runStart >= 0)
            runs.emplace_back(runStart, top, w - runStart, height);
    }
    return runs;
}

} // namespace vidmira
