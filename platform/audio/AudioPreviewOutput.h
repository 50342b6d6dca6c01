#pragma once

#include "platform/audio/AudioSystem.h"
#include "platform/video/CaptureOutput.h"

namespace vidmira::platform {

// The capture session's member that stands for the sound played through: it keeps the
// pass-through's streams, which end when the last reference to it goes.
class AudioPreviewOutput final : public CaptureOutput {
public:
    explicit AudioPreviewOutput(AudioPassThroughPtr passThrough) : passThrough_(std::move(passThrough)) {}
    Kind kind() const override { return Kind::audioPreview; }
    const AudioPassThroughPtr& passThrough() const { return passThrough_; }

private:
    AudioPassThroughPtr passThrough_;
};

} // namespace vidmira::platform
