#include "dongle/MirakeyMouseCapture.h"

#include "foundation/Console.h"
#include "platform/time/Clock.h"

#include <algorithm>
#include <cmath>

namespace vidmira {
namespace {

float clampedDelta(double delta)
{
    return static_cast<float>(std::clamp(delta, -double(MirakeyMouseCapture::largestDelta),
                                         double(MirakeyMouseCapture::largestDelta)));
}

// Halves away from zero.
int roundedStep(float value)
{
    return static_cast<int>(std::round(value));
}

} // namespace

MirakeyMouseCapture::MirakeyMouseCapture(platform::RawMotionSourcePtr source)
    : source_(std::move(source))
{
}

MirakeyMouseCapture::~MirakeyMouseCapture()
{
    stop();
}

void MirakeyMouseCapture::start(MoveHandler onMove)
{
    {
        std::lock_guard delivery(deliveryLock_);
        std::lock_guard lock(lock_);
        if (running_)
            return;
        running_ = true;
        onMove_ = std::move(onMove);
        accumulatedDX_ = accumulatedDY_ = 0;
        lastCaptureTime_ = lastDrainTime_ = 0;
        sessionAbsX_ = sessionAbsY_ = 0;
    }
    const bool started = source_ && source_->start([this](double dx, double dy) { handleRawMotion(dx, dy); });
    {
        std::lock_guard lock(lock_);
        sourceRunning_ = started;
    }
    if (!started)
        Console::log("Mirakey mouse capture: no XInput2 raw motion yet; will attach when one connects.");
}

void MirakeyMouseCapture::stop()
{
    bool stopSource = false;
    {
        // Waits for a step on its way; later ones find running_ false.
        std::lock_guard delivery(deliveryLock_);
        std::lock_guard lock(lock_);
        if (!running_)
            return;
        running_ = false;
        accumulatedDX_ = accumulatedDY_ = 0;
        onMove_ = {};
        stopSource = std::exchange(sourceRunning_, false);
    }
    if (stopSource)
        source_->stop();
}

bool MirakeyMouseCapture::isRunning() const
{
    std::lock_guard lock(lock_);
    return running_;
}

std::pair<int, int> MirakeyMouseCapture::takeAccumulatedDelta()
{
    const double now = platform::processClock().uptime();
    std::lock_guard lock(lock_);
    lastDrainTime_ = now;
    const int dx = roundedStep(accumulatedDX_);
    const int dy = roundedStep(accumulatedDY_);
    accumulatedDX_ -= static_cast<float>(dx);
    accumulatedDY_ -= static_cast<float>(dy);
    return {dx, dy};
}

void MirakeyMouseCapture::handleRawMotion(double deltaX, double deltaY)
{
    // A broken device or driver must not poison the sums for the rest of the capture.
    if (!std::isfinite(deltaX) || !std::isfinite(deltaY))
        return;
    const float dx = clampedDelta(deltaX);
    const float dy = clampedDelta(deltaY);
    const double now = platform::processClock().uptime();

    // The callback is called under the delivery lock only, never under the state lock, and
    // is not copied: start and stop change it under the delivery lock.
    std::lock_guard delivery(deliveryLock_);
    int stepX = 0;
    int stepY = 0;
    {
        std::lock_guard lock(lock_);
        if (!running_)
            return;
        lastCaptureTime_ = now;
        sessionAbsX_ += std::fabs(dx);
        sessionAbsY_ += std::fabs(dy);
        const float x = accumulatedDX_ + dx;
        const float y = accumulatedDY_ - dy; // upward motion is a negative report y
        stepX = roundedStep(x);
        stepY = roundedStep(y);
        accumulatedDX_ = x - static_cast<float>(stepX);
        accumulatedDY_ = y - static_cast<float>(stepY);
    }
    if ((stepX != 0 || stepY != 0) && onMove_)
        onMove_(stepX, stepY);
}

} // namespace vidmira
