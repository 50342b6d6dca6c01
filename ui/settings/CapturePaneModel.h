#pragma once

#include "foundation/PreferredVideoMode.h"
#include "foundation/VideoColorMode.h"
#include "capture/ColorModeSupport.h"
#include "capture/VideoColorMetadata.h"
#include "ui/settings/PickerItem.h"

#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace vidmira {
class AppPreferences;
class DeviceObj;
}

namespace vidmira::ui {

// One entry of the "Device and mode" picker: a device in one of its modes.
struct CaptureModeOption {
    QString id; // "<device id>|<mode id>"
    QString deviceID;
    QString modeID;
    QString title; // "<device name> — <mode label>"

    friend bool operator==(const CaptureModeOption&, const CaptureModeOption&) = default;
};

// The mode in use, as the pane shows and selects it.
struct ActiveCaptureMode {
    QString deviceID;
    std::int32_t width = 0;
    std::int32_t height = 0;
    double frameRate = 0;
    QString modeID; // of the active format at the active rate
};

// The published state the Capture pane is a function of.
struct CapturePaneState {
    std::optional<QString> activeDeviceName;
    std::optional<ActiveCaptureMode> activeMode;
    std::optional<QString> actualCaptureModeText;
    bool captureModeMismatchDetected = false;
    bool isRecording = false;
    bool alwaysUseBestVideoMode = false;
    bool showAllVideoFrameRates = false;
    std::vector<CaptureModeOption> options;
    QList<PreferredVideoMode> preferredVideoModes;
    QSet<QString> availableDeviceIDs; // of the devices the saved modes name
    VideoColorMode videoColorMode = VideoColorMode::automatic;
    VideoColorMode effectiveVideoColorMode = VideoColorMode::automatic;
    VideoColorModeSet supportedVideoColorModes;
    std::optional<VideoColorMetadata> currentVideoColorMetadata;
    bool metalFXEnabled = false;
    int sharpeningStrength = 0;
    bool metricsOverlayEnabled = false;
    bool consoleOverlayEnabled = false;
};

// One saved preferred mode with its buttons.
struct SavedModeRow {
    QString deviceID;
    QString deviceName;
    QString subtitle;
    bool applyEnabled = false;

    friend bool operator==(const SavedModeRow&, const SavedModeRow&) = default;
};

// What the Capture pane shows, section by section.
struct CapturePaneView {
    // "Active Input"
    QString device;
    std::optional<QString> selectedMode;
    std::optional<QString> actualSignal;
    std::optional<QString> mismatchNote;
    bool refreshDevicesEnabled = false;
    // "Capture Mode"
    bool alwaysUseBestVideoMode = false;
    QString bestModeNote;
    PickerItems modeItems;
    std::optional<QString> modeSelection;
    bool modePickerEnabled = false;
    QString everyRateNote;
    bool showAllVideoFrameRates = false;
    bool showAllVideoFrameRatesEnabled = false;
    QString frameRateMenuNote;
    // "Preferred Device Modes"
    std::optional<QString> noSavedModes;
    std::vector<SavedModeRow> savedModes;
    bool clearAllVisible = false;
    // "Color Management"
    PickerItems colorItems;
    QString colorSelection;
    bool colorPickerEnabled = false;
    QString effectiveMode;
    std::optional<QString> signalMetadata;
    std::optional<QString> deliveredPixels;
    std::optional<QString> hdrNote;
    std::optional<QString> noMetadataNote;
    // "Rendering"
    bool enhancedUpscaling = false;
    int sharpeningStrength = 0;
    bool metricsOverlay = false;
    bool debugLogOverlay = false;
};

// Every device in list order, each with its modes in their stored order.
std::vector<CaptureModeOption> captureModeOptions(const DeviceObj& deviceObj);

// Reads the controller's and the settings' published state.
CapturePaneState readCapturePaneState(const DeviceObj& deviceObj, const AppPreferences& preferences);

// "<width> × <height> @ <fps> FPS • <FourCC>"
QString savedVideoModeTitle(const PreferredVideoMode& mode);

// The picker's value: "<device id>|<mode id>" of the mode in use, empty without one.
QString captureModeSelection(const CapturePaneState& state);

CapturePaneView capturePaneView(const CapturePaneState& state);

// The picker's choice: puts the option's device in that mode and saves it as the device's
// preferred mode, then turns "Always use the best video source" off. An id that no longer
// names an option, device or mode (the list changed meanwhile) is ignored; a failure is
// logged and changes nothing.
void chooseCaptureMode(DeviceObj& deviceObj, const QString& id);

// The "Image sharpening" picker's items, tagged with the level.
PickerItems sharpeningItems();

} // namespace vidmira::ui
