#include "display/overlays/PipPlacement.h"

#include "platform/text/NumberText.h"

#include <cmath>

namespace vidmira {
namespace {

constexpr double kWidthShare = 0.25;
constexpr double kMargin = 32;

} // namespace

PipPlacement planPipPlacement(const ScreenRect& visible, const ScreenRect& window)
{
    PipPlacement plan;
    plan.width = visible.width * kWidthShare;
    const double aspect = window.width / window.height;
    plan.height = plan.width / aspect;
    const double w = plan.width;
    const double h = plan.height;

    const double left = visible.minX() + kMargin;
    const double right = visible.maxX() - w - kMargin;
    const double bottom = visible.minY() + kMargin;
    const double top = visible.maxY() - h - kMargin;
    plan.candidates = {{
        {QStringLiteral("bottom-left"), {left, bottom}, {}, 0},
        {QStringLiteral("bottom-right"), {right, bottom}, {}, 0},
        {QStringLiteral("top-left"), {left, top}, {}, 0},
        {QStringLiteral("top-right"), {right, top}, {}, 0},
    }};

    const ScreenPoint from = window.center();
    for (std::size_t i = 0; i < plan.candidates.size(); ++i) {
        PipCandidate& candidate = plan.candidates[i];
        candidate.center = {candidate.origin.x + w / 2, candidate.origin.y + h / 2};
        candidate.distance = std::hypot(candidate.center.x - from.x, candidate.center.y - from.y);
        // Strictly nearer only, so a tie keeps the corner considered first.
        if (candidate.distance < plan.candidates[std::size_t(plan.chosen)].distance)
            plan.chosen = int(i);
    }
    return plan;
}

QString pointText(const ScreenPoint& point)
{
    return QStringLiteral("(%1, %2)").arg(platform::shortestQ(point.x), platform::shortestQ(point.y));
}

QString candidateLogLine(const PipCandidate& candidate)
{
    return QStringLiteral("PiP: Candidate %1 center %2 distance %3")
        .arg(candidate.name, pointText(candidate.center), platform::shortestQ(candidate.distance));
}

QString movingLogLine(const PipCandidate& candidate)
{
    return QStringLiteral("PiP: Moving to %1 at origin %2 (center %3)")
        .arg(candidate.name, pointText(candidate.origin), pointText(candidate.center));
}

} // namespace vidmira
