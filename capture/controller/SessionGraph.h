#pragma once

#include "frames/CaptureSessionAccess.h"
#include "capture/CaptureSessionCoordinator.h"
#include "platform/video/CaptureFormat.h"
#include "platform/video/CaptureSession.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>

namespace vidmira {
class DeviceObj;
} // namespace vidmira

namespace vidmira::controller {

// The capture session's video graph, and the configuration wrapper every change of the
// session goes through.
class SessionGraph final : public CaptureSessionAccess {
public:
    SessionGraph(DeviceObj& owner, std::unique_ptr<platform::CaptureSession> session);

    CaptureSessionCoordinator& coordinator() { return coordinator_; }

    // Main thread.
    void configureCaptureSession(const std::function<void(platform::CaptureSession&)>& body) override;
    // Any thread: queued on the capture-session queue after the work queued before it.
    void performOnSession(Body body) override { coordinator_.perform(std::move(body)); }
    void setupCaptureSession(bool forceRebuildVideo);
    void removeCurrentVideoInput();
    QString captureSessionDiagnostics();
    // Capture-session queue.
    std::optional<std::string> applyPreferredSessionPreset(const platform::CaptureFormat& format,
                                                           platform::CaptureSession& session);

private:
    // The session, with its failures handed to the health monitor on the main thread.
    static std::unique_ptr<platform::CaptureSession>
    reportingFailures(std::unique_ptr<platform::CaptureSession> session, DeviceObj& owner);

    DeviceObj& owner_;
    CaptureSessionCoordinator coordinator_;
};

} // namespace vidmira::controller
