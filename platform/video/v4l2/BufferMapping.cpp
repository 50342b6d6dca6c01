#include "platform/video/v4l2/BufferMapping.h"

#include "platform/video/v4l2/V4l2System.h"

namespace vidmira::platform::v4l2 {

void BufferMapping::reset()
{
    if (address_)
        system_->munmap(std::exchange(address_, nullptr), length_);
}

} // namespace vidmira::platform::v4l2
