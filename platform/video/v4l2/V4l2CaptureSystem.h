#pragma once

#include "platform/video/CaptureSystem.h"
#include "platform/video/DeviceObserverList.h"
#include "platform/video/v4l2/V4l2CaptureDevice.h"
#include "platform/video/v4l2/VideoNodeRecord.h"
#include "platform/dispatch/Mutex.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace vidmira::platform::v4l2 {

class V4l2System;

// The machine's V4L2 capture devices. Only nodes that capture video and stream are
// devices (UVC's metadata node is not). Plug events come from the node directory's
// monitor on the main loop and reach the observers there, after the list has changed.
// Create it on the main thread.
class V4l2CaptureSystem final : public CaptureSystem {
public:
    V4l2CaptureSystem(V4l2System& system, std::shared_ptr<VideoNodeDirectory> directory);
    ~V4l2CaptureSystem() override;

    std::vector<CaptureDevicePtr> videoDevices() override;
    std::unique_ptr<CaptureSession> makeSession() override;
    CaptureAuthorization authorization(MediaType type) const override;
    ObserverId addDeviceObserver(DeviceEventHandler handler) override;
    void removeDeviceObserver(ObserverId id) override;

private:
    void nodeAdded(const VideoNodeRecord& node);
    void nodeRemoved(const VideoNodeRecord& node);
    void notify(CaptureDeviceEvent event, const CaptureDevicePtr& device);
    // The device for a node: the known one, else a new one when the node is a capture node.
    V4l2CaptureDevicePtr deviceFor(const VideoNodeRecord& node, bool* created);

    V4l2System& system_;
    std::shared_ptr<VideoNodeDirectory> directory_;
    mutable threading::Mutex mutex_{"V4l2CaptureSystem.mutex"};
    std::map<std::string, V4l2CaptureDevicePtr> devices_; // by sysfs path
    std::set<std::string> notCapture_;                     // nodes probed and found to be no capture node
    DeviceObserverList observers_;
    std::shared_ptr<bool> alive_;
};

} // namespace vidmira::platform::v4l2
