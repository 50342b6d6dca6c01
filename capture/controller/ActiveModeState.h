#pragma once

#include "platform/dispatch/ThreadingChecks.h"
#include "platform/video/CaptureDevice.h"
#include "platform/video/CaptureFormat.h"

#include <QSize>

#include <optional>

namespace vidmira::controller {

// The device, format and rate in use. The mode activation is its only writer; the colour
// state, the session graph, the health monitor and the catalogue read it. Main thread,
// except the selected format's size, which the frame path checks every frame against.
class ActiveModeState {
public:
    const platform::CaptureDevicePtr& device() const { return device_; }
    const platform::CaptureFormatPtr& format() const { return format_; }
    double frameRate() const { return frameRate_; }
    // Any thread.
    std::optional<QSize> selectedFormatSize() const { return selectedFormatSize_.read(); }

    // Main thread.
    void setDevice(platform::CaptureDevicePtr device) { device_ = std::move(device); }
    void setFormat(platform::CaptureFormatPtr format)
    {
        format_ = std::move(format);
        selectedFormatSize_.write(format_ ? std::optional(QSize(format_->width(), format_->height())) : std::nullopt);
    }
    void setFrameRate(double rate) { frameRate_ = rate; }

private:
    platform::CaptureDevicePtr device_;
    platform::CaptureFormatPtr format_;
    double frameRate_ = 30.0;
    // The format's size for the size check, which runs off the main thread and so cannot
    // read the format.
    threading::Guarded<std::optional<QSize>> selectedFormatSize_;
};

} // namespace vidmira::controller
