#pragma once

namespace vidmira {

// Seconds since the current unbroken run of effect frames began. Every plain frame ends
// the run, so switching effects on starts again at 0, while switching from one effect to
// another keeps the clock going.
class EffectClock {
public:
    // The time for an effect frame drawn at now (seconds of a monotonic clock).
    float effectFrame(double now);
    // A frame drawn without an effect.
    void plainFrame() { active_ = false; }

private:
    bool active_ = false;
    double start_ = 0;
};

} // namespace vidmira
