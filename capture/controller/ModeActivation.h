#pragma once

#include "platform/video/CaptureDevice.h"
#include "platform/video/CaptureFormat.h"

#include <optional>

namespace vidmira {
class AppPreferences;
class DeviceObj;
} // namespace vidmira

namespace vidmira::controller {

// The device and mode in use, and putting another into use. Main thread only.
class ModeActivation {
public:
    ModeActivation(DeviceObj& owner, AppPreferences& preferences) : owner_(owner), preferences_(preferences) { }

    const platform::CaptureDevicePtr& activeDevice() const { return activeDevice_; }
    const platform::CaptureFormatPtr& activeFormat() const { return activeFormat_; }
    double activeFrameRate() const { return activeFrameRate_; }

    // Throws CaptureEngineError.
    void setActiveDevice(const platform::CaptureDevicePtr& device, const platform::CaptureFormatPtr& format,
                         std::optional<double> frameRate, bool savePreferredMode);
    void publishActiveMode(platform::CaptureDevicePtr device, platform::CaptureFormatPtr format, double rate);

private:
    DeviceObj& owner_;
    AppPreferences& preferences_;
    platform::CaptureDevicePtr activeDevice_;
    platform::CaptureFormatPtr activeFormat_;
    double activeFrameRate_ = 30.0;
};

} // namespace vidmira::controller
