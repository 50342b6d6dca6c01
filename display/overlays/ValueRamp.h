#pragma once

#include "platform/time/MainTimer.h"

#include <functional>

namespace vidmira {

// A value (an opacity, an animation's progress) that jumps or moves over time, read from
// the process clock so that tests run fades in virtual time. Ticks come about 60 times a
// second while it moves; the end lands on its own timer at exactly the duration, so the final value and the
// finished call never depend on how the ticks fall. Main thread only.
class ValueRamp {
public:
    enum class Curve { linear, easeInOut };

    // changed runs after every step, so the owner can repaint or move.
    explicit ValueRamp(double initial, std::function<void()> changed);

    double value() const;
    double target() const { return to_; }
    bool isMoving() const { return endTimer_.isActive(); }

    // Stops any movement and sets the value at once.
    void jumpTo(double value);

    // Moves from the current value to target over seconds; finished runs once at the end,
    // and not at all when a jump or another move replaces this one.
    void moveTo(double target, double seconds, Curve curve, std::function<void()> finished = {});

private:
    double from_;
    double to_;
    double start_ = 0;
    double duration_ = 0;
    Curve curve_ = Curve::linear;
    std::function<void()> changed_;
    platform::MainTimer frameTimer_;
    platform::MainTimer endTimer_;
};

} // namespace vidmira
