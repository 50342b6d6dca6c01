/*
 * Latches the time of the first effect frame and counts later frames from it.
 */
#include "effects/EffectClock.h"

namespace vidmira {

float EffectClock::effectFrame(double now)
{
    if (!active_) {
        active_ = true;
        start_ = now;
    }
    return static_cast<float>(now - start_);
}

} // namespace vidmira
