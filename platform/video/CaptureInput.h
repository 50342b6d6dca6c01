#pragma once

#include "platform/video/CaptureDevice.h"

#include <memory>

namespace vidmira::platform {

// A device opened for a capture session. Inputs compare by identity. The layer's
// implementations derive from it to keep what they opened (a file descriptor); the
// device is released when the last reference to the input goes.
class CaptureInput {
public:
    explicit CaptureInput(CaptureDevicePtr device) : device_(std::move(device)) {}
    virtual ~CaptureInput() = default;

    CaptureInput(const CaptureInput&) = delete;
    CaptureInput& operator=(const CaptureInput&) = delete;

    const CaptureDevicePtr& device() const { return device_; }
    bool hasMediaType(MediaType type) const { return device_ && device_->hasMediaType(type); }

private:
    CaptureDevicePtr device_;
};

using CaptureInputPtr = std::shared_ptr<CaptureInput>;

} // namespace vidmira::platform
