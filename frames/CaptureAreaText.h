#pragma once

#include <QRectF>
#include <QString>

#include <cstdint>

namespace vidmira {

// A rectangle as "(x, y, width, height)", each number with at least one fractional
// digit and locale-free: (12.7, 40.2, 640.9, 360.0).
QString captureAreaText(const QRectF& area);

// The capture-area metric value "<w>x<h> at (<x>,<y>)", each number truncated toward
// zero: (12.7, 40.2, 640.9, 360.0) reads 640x360 at (12,40).
QString captureAreaMetricText(const QRectF& area);

// Truncation toward zero that saturates at the ends of the 64-bit range instead of
// overflowing. value must be finite.
std::int64_t truncatedSaturated(double value);

// True when all four values of the rectangle are finite numbers.
bool isFiniteRect(const QRectF& area);

} // namespace vidmira
