#pragma once

#include "foundation/VideoColorMode.h"
#include "capture/ColorModeSupport.h"
#include "capture/VideoColorMetadata.h"
#include "capture/controller/ActiveModeState.h"
#include "frames/CaptureSessionAccess.h"
#include "platform/dispatch/ThreadingChecks.h"
#include "platform/video/VideoFrame.h"

#include <QObject>

#include <functional>
#include <optional>

namespace vidmira {
class AppPreferences;
using OptionalVideoColorMetadata = std::optional<VideoColorMetadata>;
} // namespace vidmira

namespace vidmira::controller {

// The colour state: the user's mode, the mode in force with the modes the active format
// offers, and the metadata the frames carry.
class VideoColorState {
public:
    struct Links {
        // Whether a mode may be applied now: devices are initialised, no recording runs.
        std::function<bool()> hasInitializedDevices;
        std::function<bool()> isRecording;
        std::function<void()> videoColorModeChanged;
        std::function<void()> supportedVideoColorModesChanged;
        std::function<void()> effectiveVideoColorModeChanged;
        std::function<void()> currentVideoColorMetadataChanged;
    };

    // Keeps the user's mode in preferences and applies it to activeMode's device through
    // session.
    VideoColorState(AppPreferences& preferences, const ActiveModeState& activeMode, CaptureSessionAccess& session,
                    Links links);

    VideoColorMode videoColorMode() const { return videoColorMode_; }
    VideoColorMode effectiveVideoColorMode() const { return effectiveVideoColorMode_; }
    const VideoColorModeSet& supportedVideoColorModes() const { return supportedVideoColorModes_; }
    const OptionalVideoColorMetadata& currentVideoColorMetadata() const { return currentVideoColorMetadata_; }

    // Main thread.
    void setVideoColorMode(VideoColorMode value);
    void applySelectedVideoColorMode();
    void publishColorModes(VideoColorModeSet supported, VideoColorMode effective);
    // Forgets the frames' metadata; main thread.
    void clearFrameMetadata();

    // Video-output queue: the frame's metadata under the mode in force, published when it
    // differs from the last frame's.
    VideoColorMetadata readFrameMetadata(const platform::VideoFrame& frame);

private:
    struct FrameColorSnapshot {
        VideoColorMode effectiveMode = VideoColorMode::automatic;
        OptionalVideoColorMetadata metadata;
    };

    void publishFrameColorMetadata(const VideoColorMetadata& metadata);

    AppPreferences& preferences_;
    const ActiveModeState& activeMode_;
    CaptureSessionAccess& session_;
    const Links links_;
    threading::Guarded<FrameColorSnapshot> frameSnapshot_;
    // Main thread only.
    VideoColorMode videoColorMode_;
    VideoColorMode effectiveVideoColorMode_ = VideoColorMode::automatic;
    VideoColorModeSet supportedVideoColorModes_{VideoColorMode::automatic};
    OptionalVideoColorMetadata currentVideoColorMetadata_;
    // Metadata posted to the main thread is published only while this lives.
    QObject lifetime_;
};

} // namespace vidmira::controller
