// The user's colour mode, the mode in force on the active device, and the frames' colour
// metadata.
#include "capture/controller/VideoColorState.h"

#include "foundation/AppPreferences.h"
#include "foundation/Console.h"
#include "foundation/Metrics.h"
#include "foundation/CaptureEngineError.h"
#include "capture/DeviceConfiguration.h"
#include "capture/VideoColorModeText.h"
#include "platform/dispatch/MainThread.h"

#include <QPointer>

namespace vidmira::controller {

VideoColorState::VideoColorState(AppPreferences& preferences, const ActiveModeState& activeMode,
                                 CaptureSessionAccess& session, Links links)
    : preferences_(preferences)
    , activeMode_(activeMode)
    , session_(session)
    , links_(std::move(links))
    , videoColorMode_(preferences_.videoColorMode())
{
}

void VideoColorState::setVideoColorMode(VideoColorMode value)
{
    threading::expectMainThread("videoColorMode");
    videoColorMode_ = value;
    links_.videoColorModeChanged();
    preferences_.setVideoColorMode(value);
    applySelectedVideoColorMode();
}

void VideoColorState::applySelectedVideoColorMode()
{
    threading::expectMainThread("applySelectedVideoColorMode");
    const auto device = activeMode_.device();
    const auto format = activeMode_.format();
    if (!links_.hasInitializedDevices() || links_.isRecording() || !device || !format)
        return;
    const VideoColorMode requested = videoColorMode_;
    VideoColorMode applied = VideoColorMode::automatic;
    try {
        session_.configureCaptureSession([&](platform::CaptureSession&) {
            DeviceConfigurationLock lock(*device);
            if (lock.error())
                throw CaptureEngineError::fromPlatform(*lock.error());
            applied = applyCaptureMode(*device, {format, std::nullopt, requested});
        });
    } catch (const CaptureEngineError& error) {
        Console::log(QStringLiteral("Failed to apply video color mode: ") + error.localizedDescription());
        return;
    }
    publishColorModes(availableVideoColorModes(*format), applied);
    if (applied == requested)
        Console::log(QStringLiteral("Video color mode set to ") + displayName(applied) + u'.');
    else
        Console::log(QStringLiteral("Color mode ") + displayName(requested)
                     + QStringLiteral(" is unavailable for this format; using Automatic."));
}

void VideoColorState::publishColorModes(VideoColorModeSet supported, VideoColorMode effective)
{
    threading::expectMainThread("colour modes");
    supportedVideoColorModes_ = std::move(supported);
    links_.supportedVideoColorModesChanged();
    frameSnapshot_.with([&](FrameColorSnapshot& snapshot) { snapshot.effectiveMode = effective; });
    effectiveVideoColorMode_ = effective;
    links_.effectiveVideoColorModeChanged();
}

void VideoColorState::clearFrameMetadata()
{
    threading::expectMainThread("clearLatestFrameState");
    frameSnapshot_.with([](FrameColorSnapshot& snapshot) { snapshot.metadata.reset(); });
    if (currentVideoColorMetadata_) {
        currentVideoColorMetadata_.reset();
        links_.currentVideoColorMetadataChanged();
    }
}

VideoColorMetadata VideoColorState::readFrameMetadata(const platform::VideoFrame& frame)
{
    const VideoColorMode mode =
        frameSnapshot_.with([](FrameColorSnapshot& snapshot) { return snapshot.effectiveMode; });
    const VideoColorMetadata metadata = VideoColorMetadata::read(frame, mode);
    const bool changed = frameSnapshot_.with([&](FrameColorSnapshot& snapshot) {
        if (snapshot.metadata == metadata)
            return false;
        snapshot.metadata = metadata;
        return true;
    });
    if (changed)
        publishFrameColorMetadata(metadata);
    return metadata;
}

void VideoColorState::publishFrameColorMetadata(const VideoColorMetadata& metadata)
{
    threading::expectNoLockHeld("colour publication");
    Metrics::set(QStringLiteral("🎨"), QStringLiteral("Color"), metadata.summary(), false);
    if (metadata.isHDRTagged)
        Console::log("HDR-tagged input detected; Vidmira is currently rendering it through the SDR capture path.");
    // Posted, never awaited: the frame path must not wait for the main thread.
    platform::postToMain([alive = QPointer<QObject>(&lifetime_), this, metadata] {
        if (!alive)
            return;
        currentVideoColorMetadata_ = metadata;
        links_.currentVideoColorMetadataChanged();
    });
}

} // namespace vidmira::controller
