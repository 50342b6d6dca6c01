#pragma once

#include "frames/CaptureSessionAccess.h"
#include "capture/CaptureSessionCoordinator.h"
#include "capture/controller/ActiveModeState.h"
#include "capture/controller/FramePath.h"
#include "capture/controller/VideoColorState.h"
#include "platform/video/CaptureError.h"
#include "platform/video/CaptureFormat.h"
#include "platform/video/CaptureSession.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <string>

namespace vidmira::controller {

// The capture session's video graph, and the configuration wrapper every change of the
// session goes through.
class SessionGraph final : public CaptureSessionAccess {
public:
    struct Links {
        // Main thread: the running stream failed.
        std::function<void(const platform::CaptureError&)> streamFailed;
        // Main thread: termination is under way; a failure then needs no repair.
        std::function<bool()> isPreparingForTermination;
    };

    // Runs session on its own queue; keeps activeMode's mode and color's mode on the device
    // across every change, and feeds the video output to framePath.
    SessionGraph(const ActiveModeState& activeMode, const VideoColorState& color, FramePath& framePath,
                 std::unique_ptr<platform::CaptureSession> session, Links links);

    CaptureSessionCoordinator& coordinator() { return coordinator_; }

    // Main thread.
    void configureCaptureSession(const std::function<void(platform::CaptureSession&)>& body) override;
    // Any thread: queued on the capture-session queue after the work queued before it.
    void performOnSession(Body body) override { coordinator_.perform(std::move(body)); }
    void setupCaptureSession(bool forceRebuildVideo);
    // The session's inputs, outputs and preset, with the expected and actual mode and
    // whether they differ, as the health monitor sees them.
    QString captureSessionDiagnostics(const QString& expected, const QString& actual, bool mismatch);
    // Capture-session queue.
    std::optional<std::string> applyPreferredSessionPreset(const platform::CaptureFormat& format,
                                                           platform::CaptureSession& session);

private:
    // The session, with its failures handed to streamFailed on the main thread.
    std::unique_ptr<platform::CaptureSession> reportingFailures(std::unique_ptr<platform::CaptureSession> session);

    const ActiveModeState& activeMode_;
    const VideoColorState& color_;
    FramePath& framePath_;
    const Links links_;
    // A failure posted to the main thread is handed on only while this lives.
    QObject lifetime_;
    CaptureSessionCoordinator coordinator_;
};

} // namespace vidmira::controller
