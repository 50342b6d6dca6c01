#pragma once

#include "capture/CaptureDeviceLists.h"
#include "platform/video/CaptureSystem.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace vidmira {
class AppPreferences;
class DeviceObj;
using OptionalCaptureAuthorization = std::optional<platform::CaptureAuthorization>;
} // namespace vidmira

namespace vidmira::controller {

// The devices in use and their modes: discovery, the mode lists and the choice of device
// and mode. Main thread only.
class DeviceCatalogue {
public:
    DeviceCatalogue(DeviceObj& owner, AppPreferences& preferences, platform::CaptureSystemPtr captureSystem);

    const CaptureDeviceList& devices() const { return devices_; }
    const DeviceModeMap& devicesDictionary() const { return devicesDictionary_; }
    bool hasInitializedDevices() const { return hasInitializedDevices_; }
    const OptionalCaptureAuthorization& hasAudioPermission() const { return hasAudioPermission_; }
    // Counts discoveries, so that a format poll of an earlier one knows it is stale.
    std::int64_t discoveryGeneration() const { return videoDiscoveryGeneration_; }

    void initializeDevices(bool autoSelectVideoDevice, const std::function<void()>& completion);
    void refreshVideoCaptureDevices(bool clearExisting, bool autoSelect);
    void rebuildDevicesDictionary(std::optional<QString> preferredDeviceID, platform::CaptureFormatPtr preferredFormat,
                                  std::optional<double> preferredFrameRate, bool reconcileActiveSelection);
    bool isVideoDeviceAvailable(const QString& uniqueID) const;
    std::optional<CaptureDeviceFormat> preferredVideoSelection(const platform::CaptureDevicePtr& device) const;
    std::optional<CaptureDeviceFormat> savedPreferredSelection(const platform::CaptureDevicePtr& device) const;
    void selectPreferredVideoMode(const platform::CaptureDevicePtr& device);
    void applyPreferredVideoMode(const QString& uniqueID);
    void reconcileActiveVideoSelection();
    CaptureModeList inputMenuSelections(const platform::CaptureDevicePtr& device) const;
    std::optional<CaptureDeviceFormat> bestVideoSelection(const platform::CaptureDevicePtr& device) const;

    void publishDevices(CaptureDeviceList devices);
    void publishDevicesDictionary(DeviceModeMap map);

private:
    void rebuildNow(const std::optional<QString>& preferredDeviceID, const platform::CaptureFormatPtr& preferredFormat,
                    std::optional<double> preferredFrameRate, bool reconcileActiveSelection);
    std::optional<CaptureDeviceFormat> chooseMode(const platform::CaptureDevicePtr& device,
                                                  const CaptureModeList& modes,
                                                  const platform::CaptureFormatPtr& wantedFormat,
                                                  double wantedRate) const;

    DeviceObj& owner_;
    AppPreferences& preferences_;
    const platform::CaptureSystemPtr captureSystem_;
    CaptureDeviceList devices_;
    DeviceModeMap devicesDictionary_;
    bool hasInitializedDevices_ = false;
    OptionalCaptureAuthorization hasAudioPermission_;
    std::int64_t videoDiscoveryGeneration_ = 0;
};

} // namespace vidmira::controller
