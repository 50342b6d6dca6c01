#pragma once

#include "platform/video/CaptureSystem.h"
#include "platform/dispatch/Mutex.h"

#include <map>
#include <mutex>

namespace vidmira::platform {

// The observers of a capture system's device events. Thread-safe; notify() calls the
// handlers outside the list's lock, so a handler may add or remove observers.
class DeviceObserverList {
public:
    CaptureSystem::ObserverId add(CaptureSystem::DeviceEventHandler handler);
    void remove(CaptureSystem::ObserverId id);
    void notify(CaptureDeviceEvent event, const CaptureDevicePtr& device) const;

private:
    mutable threading::Mutex mutex_{"DeviceObserverList.mutex"};
    std::map<CaptureSystem::ObserverId, CaptureSystem::DeviceEventHandler> observers_;
    CaptureSystem::ObserverId nextId_ = 1;
};

} // namespace vidmira::platform
