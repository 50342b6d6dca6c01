#pragma once

#include "platform/io/FileDescriptor.h"
#include "platform/video/CaptureInput.h"

namespace vidmira::platform::v4l2 {

class V4l2CaptureDevice;

// A capture node opened for a session. It owns the descriptor: streaming from it ends and
// the descriptor closes when the last reference to the input goes.
class V4l2CaptureInput final : public CaptureInput {
public:
    V4l2CaptureInput(std::shared_ptr<V4l2CaptureDevice> device, FileDescriptor fd);
    ~V4l2CaptureInput() override;

    int fd() const { return fd_.get(); }
    V4l2CaptureDevice& v4l2Device() const;

private:
    FileDescriptor fd_;
};

} // namespace vidmira::platform::v4l2
