#include "platform/video/v4l2/V4l2CaptureInput.h"

#include "platform/video/v4l2/V4l2CaptureDevice.h"
#include "platform/video/v4l2/V4l2System.h"

namespace vidmira::platform::v4l2 {

V4l2CaptureInput::V4l2CaptureInput(std::shared_ptr<V4l2CaptureDevice> device, V4l2System& system, int fd)
    : CaptureInput(std::move(device)), system_(system), fd_(fd)
{
}

V4l2CaptureInput::~V4l2CaptureInput()
{
    v4l2Device().inputClosed(fd_);
    system_.close(fd_);
}

V4l2CaptureDevice& V4l2CaptureInput::v4l2Device() const
{
    return static_cast<V4l2CaptureDevice&>(*device());
}

} // namespace vidmira::platform::v4l2
