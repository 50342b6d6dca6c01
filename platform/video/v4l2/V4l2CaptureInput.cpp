#include "platform/video/v4l2/V4l2CaptureInput.h"

#include "platform/video/v4l2/V4l2CaptureDevice.h"

namespace vidmira::platform::v4l2 {

V4l2CaptureInput::V4l2CaptureInput(std::shared_ptr<V4l2CaptureDevice> device, FileDescriptor fd)
    : CaptureInput(std::move(device)), fd_(std::move(fd))
{
}

// Streaming from the descriptor ends before the descriptor closes with the member.
V4l2CaptureInput::~V4l2CaptureInput()
{
    v4l2Device().inputClosed(fd_.get());
}

V4l2CaptureDevice& V4l2CaptureInput::v4l2Device() const
{
    return static_cast<V4l2CaptureDevice&>(*device());
}

} // namespace vidmira::platform::v4l2
