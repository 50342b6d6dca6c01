#include "platform/video/DeviceObserverList.h"

#include <vector>

namespace vidmira::platform {

CaptureSystem::ObserverId DeviceObserverList::add(CaptureSystem::DeviceEventHandler handler)
{
    std::lock_guard lock(mutex_);
    const auto id = nextId_++;
    observers_.emplace(id, std::move(handler));
    return id;
}

void DeviceObserverList::remove(CaptureSystem::ObserverId id)
{
    std::lock_guard lock(mutex_);
    observers_.erase(id);
}

void DeviceObserverList::notify(CaptureDeviceEvent event, const CaptureDevicePtr& device) const
{
    std::vector<CaptureSystem::DeviceEventHandler> handlers;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [id, handler] : observers_)
            handlers.push_back(handler);
    }
    for (const auto& handler : handlers)
        handler(event, device);
}

} // namespace vidmira::platform
