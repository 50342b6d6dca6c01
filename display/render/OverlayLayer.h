#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>

#include <vector>

namespace vidmira {

// A picture laid over the video in the window: premultiplied ARGB32, in the drawable's
// pixels, its top-left corner at position.
struct OverlayLayer {
    QImage image;
    QPoint position;
};

// The parts of a layer's image worth blending: the image cut into square tiles of the
// given side, the tiles that hold any pixel with alpha kept, and each row's neighbouring
// kept tiles joined into one rectangle (image coordinates, clipped to the image). A
// widget that draws a small mark over a large area costs only the mark's tiles.
std::vector<QRect> visibleTileRuns(const QImage& premultiplied, int tile);

} // namespace vidmira
