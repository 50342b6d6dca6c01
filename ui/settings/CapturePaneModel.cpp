#include "ui/settings/CapturePaneModel.h"

#include "foundation/AppPreferences.h"
#include "foundation/Console.h"
#include "foundation/CaptureEngineError.h"
#include "capture/CaptureModeText.h"
#include "capture/DeviceObj.h"
#include "capture/PixelFormatText.h"
#include "capture/VideoColorModeText.h"
#include "ui/ApplicationMenuModel.h"

#include <algorithm>

namespace vidmira::ui {

namespace {

const QString times = QStringLiteral(" \u00d7 ");

QString optionID(const QString& deviceID, const QString& modeID) { return deviceID + u'|' + modeID; }

const CaptureModeList* modesOf(const DeviceObj& deviceObj, const platform::CaptureDevicePtr& device)
{
    const auto entry = deviceObj.devicesDictionary().find(device);
    return entry == deviceObj.devicesDictionary().end() ? nullptr : &entry->second;
}

QString bestModeNote(bool alwaysUseBest)
{
    return alwaysUseBest ? QStringLiteral("Choosing a device uses its highest-ranked mode automatically. The Input "
                                          "Devices menu shows devices instead of per-mode submenus.")
                         : QStringLiteral("Choosing a specific mode saves it as that device's preferred mode.");
}

QString frameRateMenuNote(const CapturePaneState& state)
{
    if (state.alwaysUseBestVideoMode)
        return QStringLiteral(
            "This has no effect while the Input Source menu is showing device-level best-mode choices.");
    if (state.showAllVideoFrameRates)
        return QStringLiteral("The menu-bar Input Source menu lists every explicit FPS choice. Some devices report "
                              "dozens of variants.");
    return QStringLiteral("The menu-bar Input Source menu lists only the highest frame rate for each format. Turn "
                          "this on to pick a specific lower frame rate from the menu.");
}

} // namespace

std::vector<CaptureModeOption> captureModeOptions(const DeviceObj& deviceObj)
{
    std::vector<CaptureModeOption> options;
    for (const platform::CaptureDevicePtr& device : deviceObj.devices()) {
        const CaptureModeList* modes = modesOf(deviceObj, device);
        if (!modes)
            continue;
        const QString deviceID = QString::fromStdString(device->uniqueID());
        const QString name = QString::fromStdString(device->localizedName());
        for (const CaptureDeviceFormat& mode : *modes) {
            const QString modeID = mode.id();
            options.push_back({optionID(deviceID, modeID), deviceID, modeID,
                               name + QStringLiteral(" \u2014 ") + label(mode)});
        }
    }
    return options;
}

CapturePaneState readCapturePaneState(const DeviceObj& deviceObj, const AppPreferences& preferences)
{
    CapturePaneState state;
    const platform::CaptureDevicePtr& device = deviceObj.activeDevice();
    if (device)
        state.activeDeviceName = QString::fromStdString(device->localizedName());
    if (const auto& format = deviceObj.activeFormat()) {
        const CaptureDeviceFormat active(format, deviceObj.activeFrameRate());
        state.activeMode = ActiveCaptureMode{device ? QString::fromStdString(device->uniqueID()) : QString(),
                                             active.width, active.height, deviceObj.activeFrameRate(), active.id()};
    }
    state.actualCaptureModeText = deviceObj.actualCaptureModeText();
    state.captureModeMismatchDetected = deviceObj.captureModeMismatchDetected();
    state.isRecording = deviceObj.isRecording();
    state.alwaysUseBestVideoMode = deviceObj.alwaysUseBestVideoMode();
    state.showAllVideoFrameRates = deviceObj.showAllVideoFrameRates();
    state.options = captureModeOptions(deviceObj);
    state.preferredVideoModes = preferences.preferredVideoModes();
    for (const PreferredVideoMode& mode : state.preferredVideoModes)
        if (deviceObj.isVideoDeviceAvailable(mode.deviceID))
            state.availableDeviceIDs.insert(mode.deviceID);
    state.videoColorMode = deviceObj.videoColorMode();
    state.effectiveVideoColorMode = deviceObj.effectiveVideoColorMode();
    state.supportedVideoColorModes = deviceObj.supportedVideoColorModes();
    state.currentVideoColorMetadata = deviceObj.currentVideoColorMetadata();
    state.metalFXEnabled = deviceObj.metalFXEnabled();
    state.sharpeningStrength = deviceObj.sharpeningStrength();
    state.metricsOverlayEnabled = deviceObj.metricsOverlayEnabled();
    state.consoleOverlayEnabled = deviceObj.consoleOverlayEnabled();
    return state;
}

QString savedVideoModeTitle(const PreferredVideoMode& mode)
{
    return QString::number(mode.width) + times + QString::number(mode.height) + QStringLiteral(" @ ")
        + formattedFPS(mode.frameRate) + QStringLiteral(" FPS \u2022 ") + stringForFourCharCode(mode.pixelFormat);
}

QString captureModeSelection(const CapturePaneState& state)
{
    if (!state.activeDeviceName || !state.activeMode || state.activeMode->deviceID.isEmpty())
        return QString();
    return optionID(state.activeMode->deviceID, state.activeMode->modeID);
}

CapturePaneView capturePaneView(const CapturePaneState& state)
{
    CapturePaneView view;
    view.device = state.activeDeviceName.value_or(QStringLiteral("No device"));
    if (state.activeMode)
        view.selectedMode = QString::number(state.activeMode->width) + times + QString::number(state.activeMode->height)
            + QStringLiteral(" @ ") + formattedFPS(state.activeMode->frameRate) + QStringLiteral(" FPS");
    view.actualSignal = state.actualCaptureModeText;
    if (view.actualSignal && state.captureModeMismatchDetected)
        view.mismatchNote = QStringLiteral(
            "The capture device is delivering a different signal mode than the selected mode. Vidmira will give "
            "the device time to settle, then reassert the selected mode.");
    view.refreshDevicesEnabled = !state.isRecording;

    view.alwaysUseBestVideoMode = state.alwaysUseBestVideoMode;
    view.bestModeNote = bestModeNote(state.alwaysUseBestVideoMode);
    for (const CaptureModeOption& option : state.options)
        view.modeItems.push_back({option.id, option.title});
    if (view.modeItems.empty())
        view.modeItems.push_back({QString(), QStringLiteral("No capture modes available")});
    view.modeSelection = shownSelection(view.modeItems, captureModeSelection(state));
    view.modePickerEnabled = !state.options.empty() && !state.isRecording;
    view.everyRateNote = QStringLiteral("The Device and mode list above always shows every frame rate the capture "
                                        "device reports.");
    view.showAllVideoFrameRates = state.showAllVideoFrameRates;
    view.showAllVideoFrameRatesEnabled = !state.alwaysUseBestVideoMode;
    view.frameRateMenuNote = frameRateMenuNote(state);

    if (state.preferredVideoModes.isEmpty())
        view.noSavedModes = QStringLiteral("No saved device-specific modes.");
    for (const PreferredVideoMode& mode : state.preferredVideoModes)
        view.savedModes.push_back({mode.deviceID, mode.deviceName, savedVideoModeTitle(mode),
                                   state.availableDeviceIDs.contains(mode.deviceID) && !state.isRecording});
    view.clearAllVisible = !state.preferredVideoModes.isEmpty();

    for (VideoColorMode mode : allVideoColorModes)
        view.colorItems.push_back(
            {rawValue(mode), displayName(mode), state.supportedVideoColorModes.contains(mode)});
    view.colorSelection = rawValue(state.videoColorMode);
    view.colorPickerEnabled = state.activeMode.has_value() && !state.isRecording;
    view.effectiveMode = displayName(state.effectiveVideoColorMode);
    if (const auto& metadata = state.currentVideoColorMetadata) {
        view.signalMetadata = metadata->summary();
        view.deliveredPixels = metadata->pixelFormat;
        if (metadata->isHDRTagged)
            view.hdrNote = QStringLiteral("This input is tagged HDR. V4L2 capture currently delivers Vidmira an "
                                          "8-bit SDR surface, so it is shown through the SDR path.");
    } else {
        view.noMetadataNote = QStringLiteral("Signal color metadata appears after the first frame arrives.");
    }

    view.enhancedUpscaling = state.metalFXEnabled;
    view.sharpeningStrength = state.sharpeningStrength;
    view.metricsOverlay = state.metricsOverlayEnabled;
    view.debugLogOverlay = state.consoleOverlayEnabled;
    return view;
}

void chooseCaptureMode(DeviceObj& deviceObj, const QString& id)
{
    const std::vector<CaptureModeOption> options = captureModeOptions(deviceObj);
    const auto option = std::find_if(options.begin(), options.end(), [&](const auto& o) { return o.id == id; });
    if (option == options.end())
        return;
    const auto& devices = deviceObj.devices();
    const auto device = std::find_if(devices.begin(), devices.end(), [&](const auto& d) {
        return QString::fromStdString(d->uniqueID()) == option->deviceID;
    });
    if (device == devices.end())
        return;
    const CaptureModeList* modes = modesOf(deviceObj, *device);
    if (!modes)
        return;
    const auto mode = std::find_if(modes->begin(), modes->end(), [&](const auto& m) { return m.id() == option->modeID; });
    if (mode == modes->end())
        return;
    // Copies: the activation republishes the lists these point into.
    const platform::CaptureDevicePtr chosenDevice = *device;
    const CaptureDeviceFormat chosenMode = *mode;
    const QString title = option->title;
    try {
        deviceObj.setActiveDevice(chosenDevice, chosenMode.format, chosenMode.frameRate, true);
    } catch (const CaptureEngineError& error) {
        Console::log(QStringLiteral("Settings could not select capture mode ") + title + QStringLiteral(": ")
                     + error.localizedDescription());
        return;
    }
    deviceObj.setAlwaysUseBestVideoMode(false);
}

PickerItems sharpeningItems()
{
    PickerItems items;
    for (qsizetype level = 0; level < sharpeningLevelTitles.size(); ++level)
        items.push_back({QString::number(level), sharpeningLevelTitles[level]});
    return items;
}

} // namespace vidmira::ui
