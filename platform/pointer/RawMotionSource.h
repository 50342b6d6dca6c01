#pragma once

#include <functional>
#include <memory>

namespace vidmira::platform {

// The mouse's raw, unaccelerated relative motion, whatever the pointer on screen does.
class RawMotionSource {
public:
    // dx grows to the right, dy grows upward (away from the user), in device counts.
    using Handler = std::function<void(double dx, double dy)>;

    virtual ~RawMotionSource() = default;

    // Delivers motion to handler on the source's own thread from now on; false when this
    // session offers no raw motion. Starting a started source replaces nothing and is true.
    virtual bool start(Handler handler) = 0;
    // Once stop returns, the handler is not called again.
    virtual void stop() = 0;
};

using RawMotionSourcePtr = std::unique_ptr<RawMotionSource>;

} // namespace vidmira::platform
