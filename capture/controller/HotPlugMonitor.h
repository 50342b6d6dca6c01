#pragma once

#include "capture/controller/DeviceCatalogue.h"
#include "platform/dispatch/MainWorkItem.h"
#include "platform/dispatch/ThreadingChecks.h"
#include "platform/video/CaptureSystem.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>

namespace vidmira::controller {

// Devices coming and going, and devices whose formats arrive late.
class HotPlugMonitor {
public:
    // Watches captureSystem's devices and has catalogue list them anew.
    HotPlugMonitor(DeviceCatalogue& catalogue, platform::CaptureSystemPtr captureSystem);

    static constexpr double deviceReconnectTimeout = 3.0;
    static constexpr double deviceAddedRefreshDelay = 0.5;
    ~HotPlugMonitor();
    HotPlugMonitor(const HotPlugMonitor&) = delete;
    HotPlugMonitor& operator=(const HotPlugMonitor&) = delete;

    // Main thread: watches the capture system's device events from now on, until
    // stopObserving.
    void startObserving();
    void stopObserving();
    // Any thread.
    void handleDeviceAdded(const platform::CaptureDevicePtr& device);
    void handleDeviceRemoved(const platform::CaptureDevicePtr& device);
    // Main thread: polls a device without usable formats until they arrive.
    void retryFormats(const platform::CaptureDevicePtr& device, int maxRetries, std::int64_t generation,
                      bool autoSelect);
    // Main thread: no scheduled refresh runs after this.
    void cancelPendingRefreshes();

private:
    void pollFormats(const platform::CaptureDevicePtr& device, int maxRetries, std::int64_t generation, bool autoSelect,
                     std::int64_t attempts);
    bool isVideoDeviceCurrentlyDiscovered(const QString& uniqueID) const;
    void handleDeviceEvent(const platform::CaptureDevicePtr& device, bool connected);
    void finalizeDeviceRemoval(const QString& deviceID);
    static bool isHotPlugCandidate(const platform::CaptureDevicePtr& device);

    DeviceCatalogue& catalogue_;
    const platform::CaptureSystemPtr captureSystem_;
    platform::CaptureSystem::ObserverId deviceObserver_ = 0;
    // Main thread only.
    std::map<QString, std::shared_ptr<platform::MainWorkItem>> deviceRefreshWorkItems_;
    std::map<QString, std::shared_ptr<platform::MainWorkItem>> pendingReconnectWorkItems_;
    // Work posted to the main thread reaches the part only while this lives.
    QObject lifetime_;
};

} // namespace vidmira::controller
