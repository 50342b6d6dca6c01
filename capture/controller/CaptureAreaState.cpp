// The capture area: the crop rectangle that snapshots and fingerprints may apply.
#include "capture/controller/CaptureAreaState.h"

#include "foundation/Console.h"
#include "foundation/Metrics.h"
#include "frames/CaptureAreaText.h"
#include "platform/dispatch/MainThread.h"

#include <QPointer>

namespace vidmira::controller {

namespace {

const QString captureAreaCategory = QStringLiteral("🟩");
const QString captureAreaName = QStringLiteral("Capture Area");

} // namespace

void CaptureAreaState::setCaptureArea(const QRectF& area)
{
    platform::runOnMain(&lifetime_, [this, area](QObject&) { apply(area); });
}

void CaptureAreaState::clearCaptureArea()
{
    platform::runOnMain(&lifetime_, [this](QObject&) { apply(std::nullopt); });
}

void CaptureAreaState::apply(const std::optional<QRectF>& area)
{
    if (area && !isFiniteRect(*area)) {
        // Such a rectangle has no pixels and no whole-number form for the metric.
        Console::log("Capture area ignored: not a finite rectangle.");
        return;
    }
    captureArea_ = area;
    changed_();
    if (area) {
        Console::log(QStringLiteral("Capture area set to: ") + captureAreaText(*area));
        Metrics::set(captureAreaCategory, captureAreaName, captureAreaMetricText(*area), false);
    } else {
        Console::log("Capture area cleared.");
        Metrics::remove(captureAreaCategory, captureAreaName);
    }
}

} // namespace vidmira::controller
