#pragma once

#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>

#include <cstdint>
#include <optional>

namespace vidmira {

// The smallest content size the user can drag the main window to.
inline constexpr QSize mainWindowMinimumContentSize{320, 180};

// The content size for a capture mode of width x height pixels on a screen whose visible
// frame has the given size: one point per pixel, shrunk (never enlarged) to fit, each side
// cut to a whole number and at least 1. Absent when the mode or the visible frame has a
// side below 1, so that no window ever becomes 0 x 0.
std::optional<QSizeF> fittedContentSize(std::int32_t width, std::int32_t height, QSizeF visibleSize);

// The origin that centres a window of size in the visible frame, not rounded.
QPointF centredOrigin(const QRectF& visibleFrame, QSizeF size);

// The aspect-ratio constraint for a mode; absent when a side is below 1.
std::optional<QSize> contentAspectRatio(std::int32_t width, std::int32_t height);

// The visible frame the resize works in: the window's screen, else the main screen; a
// screen without a visible area counts as none.
std::optional<QRectF> usableVisibleFrame(const std::optional<QRectF>& windowScreen,
                                         const std::optional<QRectF>& mainScreen);

} // namespace vidmira
