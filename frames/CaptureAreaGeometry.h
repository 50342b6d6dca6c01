#pragma once

#include <QRect>
#include <QRectF>
#include <QSize>

#include <optional>

namespace vidmira {

// The capture area is a crop rectangle in pixels of the delivered frame, origin at the
// top-left corner, y growing downward. It is stored as the user gave it; every consumer
// standardises it (a negative width or height becomes the equivalent positive one) and
// keeps only the part that lies on the frame.

// The standardised area intersected with (0, 0, width, height); absent when nothing of
// it lies on the frame. Not rounded.
std::optional<QRectF> captureAreaOnFrame(const QRectF& area, QSize frame);

// The region a fingerprint samples: the area on the frame, absent also when it is
// narrower or lower than one pixel.
std::optional<QRectF> fingerprintRegion(const QRectF& area, QSize frame);

// The smallest whole-pixel rectangle that contains region (origin rounded down, far
// edges rounded up), so that a fingerprint and a crop of the same area cover the same
// pixels. region must lie on the frame.
QRect wholePixelRect(const QRectF& region);

// The crop a snapshot applies: the area on the frame, made whole-pixel; absent when
// nothing of it lies on the frame.
std::optional<QRect> snapshotCropRect(const QRectF& area, QSize frame);

} // namespace vidmira
