/*
 * Writes a capture rectangle as text, either with its fractions or cut to whole numbers, and
 * supplies the number checks this needs.
 */
#include "frames/CaptureAreaText.h"

#include "platform/text/NumberText.h"

#include <cmath>
#include <limits>

namespace vidmira {

QString captureAreaText(const QRectF& area)
{
    using platform::shortestQ;
    return QStringLiteral("(%1, %2, %3, %4)")
        .arg(shortestQ(area.x()), shortestQ(area.y()), shortestQ(area.width()), shortestQ(area.height()));
}

QString captureAreaMetricText(const QRectF& area)
{
    // Size comes before origin here, the reverse of captureAreaText.
    return QStringLiteral("%1x%2 at (%3,%4)")
        .arg(QString::number(truncatedSaturated(area.width())), QString::number(truncatedSaturated(area.height())),
             QString::number(truncatedSaturated(area.x())), QString::number(truncatedSaturated(area.y())));
}

std::int64_t truncatedSaturated(double value)
{
    using Limits = std::numeric_limits<std::int64_t>;
    // 2^63 is exactly representable; every double below it converts without overflow,
    // and -2^63 itself is the lowest value that does.
    constexpr double upper = 9223372036854775808.0;
    if (value >= upper)
        return Limits::max();
    // Strictly less, since -2^63 itself still converts. A NaN fails both comparisons and would
    // reach the cast, where the result is undefined; isFiniteRect can rule that out beforehand.
    if (value < -upper)
        return Limits::min();
    // The cast drops the fraction, so -12.7 becomes -12 and not -13.
    return static_cast<std::int64_t>(value);
}

bool isFiniteRect(const QRectF& area)
{
    return std::isfinite(area.x()) && std::isfinite(area.y()) && std::isfinite(area.width())
        && std::isfinite(area.height());
}

} // namespace vidmira
