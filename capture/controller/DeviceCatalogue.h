#pragma once

#include "capture/CaptureDeviceLists.h"
#include "capture/controller/ActiveModeState.h"
#include "capture/controller/CaptureHealthMonitor.h"
#include "capture/controller/ModeActivation.h"
#include "platform/video/CaptureSystem.h"
#include "windowsizing/MainWindowSizing.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace vidmira {
class AppPreferences;
using OptionalCaptureAuthorization = std::optional<platform::CaptureAuthorization>;
} // namespace vidmira

namespace vidmira::controller {

// The devices in use and their modes: discovery, the mode lists and the choice of device
// and mode. Main thread only.
class DeviceCatalogue {
public:
    struct Links {
        // The hot-plug monitor, which lists devices through this catalogue: it watches
        // devices from initialisation on and polls a device whose formats arrive late.
        std::function<void()> startHotPlugObserving;
        std::function<void(const platform::CaptureDevicePtr& device, int maxRetries, std::int64_t generation,
                           bool autoSelect)>
            retryFormats;
        // The microphone is refused: audio is switched off.
        std::function<void()> disableAudio;
        std::function<bool()> showAllVideoFrameRates;
        std::function<void()> devicesChanged;
        std::function<void()> devicesDictionaryChanged;
    };

    // Lists captureSystem's devices and chooses among their modes by activeMode and the
    // saved choices in preferences; puts the choice into use through activation, starts
    // health's monitor and focuses the main window through windowSizing.
    DeviceCatalogue(AppPreferences& preferences, platform::CaptureSystemPtr captureSystem,
                    const ActiveModeState& activeMode, ModeActivation& activation, CaptureHealthMonitor& health,
                    MainWindowSizing& windowSizing, Links links);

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

    AppPreferences& preferences_;
    const platform::CaptureSystemPtr captureSystem_;
    const ActiveModeState& activeMode_;
    ModeActivation& activation_;
    CaptureHealthMonitor& health_;
    MainWindowSizing& windowSizing_;
    const Links links_;
    CaptureDeviceList devices_;
    DeviceModeMap devicesDictionary_;
    bool hasInitializedDevices_ = false;
    OptionalCaptureAuthorization hasAudioPermission_;
    std::int64_t videoDiscoveryGeneration_ = 0;
    // Work posted to the main thread reaches the part only while this lives.
    QObject lifetime_;
};

} // namespace vidmira::controller
