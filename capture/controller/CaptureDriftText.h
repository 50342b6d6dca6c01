#pragma once

#include <QSize>
#include <QString>

#include <optional>

namespace vidmira {

// The health monitor's line for a drift: what the device runs, what it delivers
// ("none" without a frame) and what was selected, rates with three decimals, locale-free.
QString captureDriftText(QSize actualFormat, double actualFrameRate, const std::optional<QSize>& delivered,
                         QSize selectedFormat, double selectedFrameRate);

} // namespace vidmira
