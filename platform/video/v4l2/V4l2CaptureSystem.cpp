#include "platform/video/v4l2/V4l2CaptureSystem.h"

#include "platform/video/SystemCaptureSystem.h"
#include "platform/video/v4l2/CameraPermission.h"
#include "platform/video/v4l2/LinuxV4l2System.h"
#include "platform/video/v4l2/UdevVideoNodeDirectory.h"
#include "platform/video/v4l2/V4l2CaptureSession.h"

#include <algorithm>

namespace vidmira::platform::v4l2 {

V4l2CaptureSystem::V4l2CaptureSystem(V4l2System& system, std::shared_ptr<VideoNodeDirectory> directory)
    : system_(system), directory_(std::move(directory)), alive_(std::make_shared<bool>(true))
{
    std::weak_ptr<bool> alive = alive_;
    directory_->monitor([this, alive](VideoNodeAction action, const VideoNodeRecord& node) {
        if (alive.expired())
            return;
        if (action == VideoNodeAction::added)
            nodeAdded(node);
        else
            nodeRemoved(node);
    });
}

V4l2CaptureSystem::~V4l2CaptureSystem()
{
    alive_.reset();
    directory_->monitor(nullptr);
}

V4l2CaptureDevicePtr V4l2CaptureSystem::deviceFor(const VideoNodeRecord& node, bool* created)
{
    *created = false;
    {
        std::lock_guard lock(mutex_);
        if (notCapture_.contains(node.sysPath))
            return nullptr;
        auto known = devices_.find(node.sysPath);
        if (known != devices_.end() && known->second->isConnected())
            return known->second;
    }
    // Probing opens the node: done without the lock so that a slow node holds up nobody.
    const auto info = probeNode(system_, node.devNode);
    if (!info.isCapture) {
        // A node that answered and is no capture node (UVC's metadata node) stays one.
        if (info.openError == 0) {
            std::lock_guard lock(mutex_);
            notCapture_.insert(node.sysPath);
        }
        return nullptr;
    }
    auto device = std::make_shared<V4l2CaptureDevice>(system_, node, info);
    std::lock_guard lock(mutex_);
    auto known = devices_.find(node.sysPath);
    if (known != devices_.end() && known->second->isConnected())
        return known->second; // another thread found it first: one object per device
    devices_[node.sysPath] = device;
    *created = true;
    return device;
}

std::vector<CaptureDevicePtr> V4l2CaptureSystem::videoDevices()
{
    const auto nodes = directory_->nodes();
    std::vector<CaptureDevicePtr> listed;
    std::vector<std::string> present;
    for (const auto& node : nodes) {
        present.push_back(node.sysPath);
        bool created = false;
        if (auto device = deviceFor(node, &created))
            listed.push_back(std::move(device));
    }
    // Nodes that left the list without an event are gone all the same.
    std::lock_guard lock(mutex_);
    std::erase_if(notCapture_, [&](const std::string& path) {
        return std::find(present.begin(), present.end(), path) == present.end();
    });
    for (auto it = devices_.begin(); it != devices_.end();) {
        if (std::find(present.begin(), present.end(), it->first) == present.end()) {
            it->second->markDisconnected();
            it = devices_.erase(it);
        } else {
            ++it;
        }
    }
    return listed;
}

std::unique_ptr<CaptureSession> V4l2CaptureSystem::makeSession()
{
    return std::make_unique<V4l2CaptureSession>();
}

CaptureAuthorization V4l2CaptureSystem::authorization(MediaType type) const
{
    if (type == MediaType::audio)
        return CaptureAuthorization::authorized;
    return cameraAuthorization(system_, directory_->nodes());
}

CaptureSystem::ObserverId V4l2CaptureSystem::addDeviceObserver(DeviceEventHandler handler)
{
    return observers_.add(std::move(handler));
}

void V4l2CaptureSystem::removeDeviceObserver(ObserverId id)
{
    observers_.remove(id);
}

void V4l2CaptureSystem::nodeAdded(const VideoNodeRecord& node)
{
    bool created = false;
    auto device = deviceFor(node, &created);
    // UVC's metadata node arrives beside the capture node and is no device of its own.
    if (device)
        notify(CaptureDeviceEvent::connected, device);
}

void V4l2CaptureSystem::nodeRemoved(const VideoNodeRecord& node)
{
    V4l2CaptureDevicePtr device;
    {
        std::lock_guard lock(mutex_);
        notCapture_.erase(node.sysPath);
        auto known = devices_.find(node.sysPath);
        if (known == devices_.end())
            return;
        device = known->second;
        devices_.erase(known);
    }
    device->markDisconnected();
    notify(CaptureDeviceEvent::disconnected, device);
}

void V4l2CaptureSystem::notify(CaptureDeviceEvent event, const CaptureDevicePtr& device)
{
    observers_.notify(event, device);
}

} // namespace vidmira::platform::v4l2

namespace vidmira::platform {

// The machine's capture devices: V4L2 over the real system calls, udev for hot plug.
CaptureSystemPtr makeSystemCaptureSystem()
{
    return std::make_shared<v4l2::V4l2CaptureSystem>(v4l2::LinuxV4l2System::shared(),
                                                     std::make_shared<v4l2::UdevVideoNodeDirectory>());
}

} // namespace vidmira::platform
