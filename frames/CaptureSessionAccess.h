#pragma once

#include "platform/video/CaptureSession.h"

#include <functional>

namespace vidmira {

// How the parts beside the capture engine put their outputs into its session: a change
// made in one configuration step, or work queued on the session's queue after the work
// queued before it.
class CaptureSessionAccess {
public:
    using Body = std::function<void(platform::CaptureSession&)>;

    // Main thread; returns once the change is made.
    virtual void configureCaptureSession(const Body& body) = 0;
    virtual void performOnSession(Body body) = 0;

protected:
    ~CaptureSessionAccess() = default;
};

} // namespace vidmira
