#pragma once

#include "foundation/VideoColorMode.h"
#include "capture/ColorModeSupport.h"
#include "capture/VideoColorMetadata.h"
#include "platform/dispatch/ThreadingChecks.h"
#include "platform/video/VideoFrame.h"

#include <optional>

namespace vidmira {
class AppPreferences;
class DeviceObj;
using OptionalVideoColorMetadata = std::optional<VideoColorMetadata>;
} // namespace vidmira

namespace vidmira::controller {

// The colour state: the user's mode, the mode in force with the modes the active format
// offers, and the metadata the frames carry.
class VideoColorState {
public:
    VideoColorState(DeviceObj& owner, AppPreferences& preferences);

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

    DeviceObj& owner_;
    AppPreferences& preferences_;
    threading::Guarded<FrameColorSnapshot> frameSnapshot_;
    // Main thread only.
    VideoColorMode videoColorMode_;
    VideoColorMode effectiveVideoColorMode_ = VideoColorMode::automatic;
    VideoColorModeSet supportedVideoColorModes_{VideoColorMode::automatic};
    OptionalVideoColorMetadata currentVideoColorMetadata_;
};

} // namespace vidmira::controller
