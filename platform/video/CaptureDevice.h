#pragma once

#include "platform/video/CaptureError.h"
#include "platform/video/CaptureFormat.h"
#include "platform/video/FourCharCode.h"
#include "platform/video/MediaDuration.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vidmira::platform {

class CaptureInput;

enum class MediaType { video, audio };

// How a device is attached, as a four-character code ("usb ", "pci ", ...).
namespace transport {
inline constexpr std::uint32_t unknown = 0;
inline constexpr std::uint32_t usb = fourCharCode("usb ");
inline constexpr std::uint32_t pci = fourCharCode("pci ");
inline constexpr std::uint32_t builtIn = fourCharCode("bltn");
inline constexpr std::uint32_t virtualDevice = fourCharCode("virt");
} // namespace transport

// One capture device as long as it stays connected. The layer hands out the same object
// for the same device every time (callers key maps by it and compare by identity); a
// device that is unplugged and plugged in again is a new object with the same uniqueID.
//
// Every member may be called from any thread. Configuration (the setters) needs the
// configuration lock; the capture engine changes it only on its capture-session queue.
// A device that streams applies a new format or frame duration by stopping its stream,
// setting the new values and restarting, inside the setter or at the latest when the lock
// is released; callers see the values that the device granted, which may differ from
// the ones asked for (a driver rounds a frame interval to one it supports).
class CaptureDevice {
public:
    virtual ~CaptureDevice() = default;

    // Stable across replug and reboot; never a /dev/videoN number.
    virtual std::string uniqueID() const = 0;
    virtual std::string localizedName() const = 0;
    virtual std::string manufacturer() const = 0;
    virtual std::string modelID() const = 0;
    virtual std::uint32_t transportType() const = 0;
    virtual bool hasMediaType(MediaType type) const = 0;

    // The formats offered now. Some devices list none, or none with a size, right after
    // they appear and their formats come later; every call answers afresh, and a format
    // that stays offered stays the same object.
    virtual std::vector<CaptureFormatPtr> formats() const = 0;

    // Takes the configuration lock; absent means it is held now. It nests: each success
    // needs its own unlock. Fails with busy when another program holds the device.
    virtual std::optional<CaptureError> lockForConfiguration() = 0;
    virtual void unlockForConfiguration() = 0;

    // The format in use (absent before anything was chosen); format must be one of formats().
    virtual CaptureFormatPtr activeFormat() const = 0;
    virtual void setActiveFormat(CaptureFormatPtr format) = 0;

    // The shortest and longest frame duration in force: 1 / rate for a fixed rate.
    virtual MediaDuration activeMinFrameDuration() const = 0;
    virtual void setActiveMinFrameDuration(MediaDuration duration) = 0;
    virtual MediaDuration activeMaxFrameDuration() const = 0;
    virtual void setActiveMaxFrameDuration(MediaDuration duration) = 0;

    // Must be one of the active format's supported colour spaces.
    virtual CaptureColorSpace activeColorSpace() const = 0;
    virtual void setActiveColorSpace(CaptureColorSpace space) = 0;

    // Opens the device for a session: the input to add to it. On V4L2 this opens the node,
    // so it fails with busy (EBUSY), forbidden (EACCES) or disconnected.
    virtual CaptureResult<std::shared_ptr<CaptureInput>> makeInput() = 0;
};

using CaptureDevicePtr = std::shared_ptr<CaptureDevice>;

} // namespace vidmira::platform
