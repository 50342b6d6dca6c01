#include "display/overlays/ValueRamp.h"

#include "platform/time/Clock.h"

#include <QEasingCurve>
#include <QPointF>

#include <algorithm>

namespace vidmira {
namespace {

constexpr double kFrameInterval = 1.0 / 60;

double eased(double progress, ValueRamp::Curve curve)
{
    if (curve == ValueRamp::Curve::linear)
        return progress;
    // The usual ease-in-ease-out timing curve, control points (0.42, 0) and (0.58, 1).
    static const QEasingCurve easeInOut = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
        return c;
    }();
    return easeInOut.valueForProgress(progress);
}

} // namespace

ValueRamp::ValueRamp(double initial, std::function<void()> changed)
    : from_(initial)
    , to_(initial)
    , changed_(std::move(changed))
{
}

double ValueRamp::value() const
{
    if (!endTimer_.isActive() || duration_ <= 0)
        return to_;
    const double progress = std::clamp((platform::processClock().uptime() - start_) / duration_, 0.0, 1.0);
    return from_ + (to_ - from_) * eased(progress, curve_);
}

void ValueRamp::jumpTo(double value)
{
    frameTimer_.stop();
    endTimer_.stop();
    from_ = to_ = value;
    if (changed_)
        changed_();
}

void ValueRamp::moveTo(double target, double seconds, Curve curve, std::function<void()> finished)
{
    const double current = value();
    frameTimer_.stop();
    endTimer_.stop();
    from_ = current;
    to_ = target;
    curve_ = curve;
    duration_ = seconds;
    start_ = platform::processClock().uptime();
    frameTimer_.start(kFrameInterval, true, [this] {
        if (changed_)
            changed_();
    });
    endTimer_.start(seconds, false, [this, finished = std::move(finished)] {
        frameTimer_.stop();
        from_ = to_;
        if (changed_)
            changed_();
        if (finished)
            finished();
    });
}

} // namespace vidmira
