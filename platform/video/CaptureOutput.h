#pragma once

#include <memory>

namespace vidmira::platform {

// Something a capture session delivers into. Outputs compare by identity.
class CaptureOutput {
public:
    enum class Kind {
        videoData, // frames to a consumer (VideoDataOutput)
        movieFile, // a recording
        audioPreview, // capture audio played to the speakers
    };

    virtual ~CaptureOutput() = default;
    virtual Kind kind() const = 0;
};

using CaptureOutputPtr = std::shared_ptr<CaptureOutput>;

} // namespace vidmira::platform
