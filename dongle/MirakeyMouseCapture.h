#pragma once

#include "platform/pointer/RawMotionSource.h"
#include "platform/dispatch/Mutex.h"

#include <functional>
#include <mutex>
#include <utility>

namespace vidmira {

// The raw motion of a captured pointer as whole HID steps: fractional deltas are added up
// and each whole step is handed to the callback at once, on the source's thread.
class MirakeyMouseCapture {
public:
    using MoveHandler = std::function<void(int dx, int dy)>;

    // The largest motion one delta may carry, in counts; a report field holds no more.
    static constexpr float largestDelta = 32767.0f;

    explicit MirakeyMouseCapture(platform::RawMotionSourcePtr source);
    ~MirakeyMouseCapture();

    // Main thread. A second start keeps the first callback.
    void start(MoveHandler onMove);
    // Main thread. Once it returns, the callback is not called again.
    void stop();
    bool isRunning() const;
    // The rounded motion left over since the last hand-out; the remainders stay.
    std::pair<int, int> takeAccumulatedDelta();

    // The source's motion, dy upward; any thread.
    void handleRawMotion(double deltaX, double deltaY);

private:
    platform::RawMotionSourcePtr source_;

    // Held while a step is handed out, so that stop() can wait for the one in flight; guards
    // onMove_ as well.
    threading::Mutex deliveryLock_{"MirakeyMouseCapture.deliveryLock"};
    MoveHandler onMove_;
    mutable threading::Mutex lock_{"MirakeyMouseCapture.lock", "MirakeyMouseCapture.deliveryLock"}; // guards the fields below
    float accumulatedDX_ = 0;
    float accumulatedDY_ = 0; // already inverted: positive is down
    bool running_ = false;
    bool sourceRunning_ = false;
    double lastCaptureTime_ = 0;
    double lastDrainTime_ = 0;
    float sessionAbsX_ = 0;
    float sessionAbsY_ = 0;
};

} // namespace vidmira
