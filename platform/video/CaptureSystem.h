#pragma once

#include "platform/video/CaptureDevice.h"
#include "platform/video/CaptureSession.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vidmira::platform {

// Whether the user lets the program capture. Linux asks no question: cameras are
// authorised unless capture nodes exist and none of them can be opened (EACCES, EPERM:
// the user is not in the video group), then denied; the microphone is authorised.
enum class CaptureAuthorization { notDetermined, restricted, denied, authorized };

enum class CaptureDeviceEvent { connected, disconnected };

// The capture devices of the machine: discovery, the events of devices coming and going,
// permission, and the sessions that capture from them.
class CaptureSystem {
public:
    using DeviceEventHandler = std::function<void(CaptureDeviceEvent event, const CaptureDevicePtr& device)>;
    using ObserverId = std::uint64_t;

    virtual ~CaptureSystem() = default;

    // The video capture devices connected now, in the system's order; each a device object
    // that stays the same while it stays connected. Callable on any thread.
    virtual std::vector<CaptureDevicePtr> videoDevices() = 0;

    // A new session, stopped, with no input and no output.
    virtual std::unique_ptr<CaptureSession> makeSession() = 0;

    // The current answer, without asking the user.
    virtual CaptureAuthorization authorization(MediaType type) const = 0;

    // The handler hears of every device that connects or disconnects (a disconnected
    // device is the object discovery gave for it), on a thread of the layer's choosing;
    // it must only hand the news on, not block.
    virtual ObserverId addDeviceObserver(DeviceEventHandler handler) = 0;
    virtual void removeDeviceObserver(ObserverId id) = 0;
};

using CaptureSystemPtr = std::shared_ptr<CaptureSystem>;

} // namespace vidmira::platform
