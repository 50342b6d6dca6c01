// The device catalogue: discovery, the mode lists, and the choice of device and mode.
#include "capture/controller/DeviceCatalogue.h"

#include "capture/DeviceText.h"

#include "foundation/AppPreferences.h"
#include "foundation/Console.h"
#include "foundation/PreferenceKeys.h"
#include "foundation/CaptureEngineError.h"
#include "capture/CaptureModeOrder.h"
#include "capture/PixelFormatText.h"
#include "capture/UsableFormats.h"
#include "platform/dispatch/MainThread.h"

#include <QPointer>

#include <algorithm>
#include <limits>

namespace vidmira::controller {

namespace {

const QString aggregateMarker = QStringLiteral("CADefaultDeviceAggregate");

// Asks only for the first usable format, since one is enough to answer the question.
bool hasUsableFormat(const platform::CaptureDevice& device)
{
    return !usableFormats(device, "⚠️ Skipped invalid format description during device refresh.",
                          UsableFormatSearch::first)
                .empty();
}

// The last used mode as the defaults recorded it, for the device they name.
std::optional<CaptureDeviceFormat> lastUsedMode(const PreferencesStore& defaults, const QString& deviceID,
                                               const CaptureModeList& modes)
{
    if (defaults.stringValue(preferenceKeys::selectedVideoDeviceID) != deviceID)
        return std::nullopt;
    const qint64 width = defaults.integerValue(preferenceKeys::selectedVideoWidth);
    const qint64 height = defaults.integerValue(preferenceKeys::selectedVideoHeight);
    const qint64 code = defaults.integerValue(preferenceKeys::selectedVideoPixelFormat);
    const double rate = defaults.doubleValue(preferenceKeys::selectedVideoFrameRate);
    constexpr qint64 int32Max = std::numeric_limits<std::int32_t>::max();
    // The rate is tested as !(rate > 0) so that NaN is refused too; rate <= 0 would let it
    // through.
    if (width <= 0 || height <= 0 || width > int32Max || height > int32Max || !(rate > 0))
        return std::nullopt;
    // The pixel format is an unsigned 32-bit code, so its upper bound is twice that of the sizes:
    // 3000000000 passes here but would be refused as a width.
    if (code < 0 || code > qint64(std::numeric_limits<std::uint32_t>::max()))
        return std::nullopt;
    return nearestMode(modes, width, height, code, rate);
}

} // namespace

// The references are kept, so the objects behind them must outlive the catalogue. The functions in
// links are called without a test for emptiness, so each must be set; calling an empty one throws
// std::bad_function_call.
DeviceCatalogue::DeviceCatalogue(AppPreferences& preferences, platform::CaptureSystemPtr captureSystem,
                                 const ActiveModeState& activeMode, ModeActivation& activation,
                                 CaptureHealthMonitor& health, MainWindowSizing& windowSizing, Links links)
    : preferences_(preferences)
    , captureSystem_(std::move(captureSystem))
    , activeMode_(activeMode)
    , activation_(activation)
    , health_(health)
    , windowSizing_(windowSizing)
    , links_(std::move(links))
{
}

// The setup runs once, but completion runs on each call, including one that skips the setup.
// Discovery posts its work to the main thread, so completion does not promise that the device list
// is filled.
void DeviceCatalogue::initializeDevices(bool autoSelectVideoDevice, const std::function<void()>& completion)
{
    threading::expectMainThread("initializeDevices");
    if (hasInitializedDevices_) {
        Console::log("🛑 Skipping device initialization: already initialized.");
    } else {
        // Set before the work starts, so a call that comes back in through one of the links below
        // takes the skip branch instead of initializing twice.
        hasInitializedDevices_ = true;
        hasAudioPermission_ = captureSystem_->authorization(platform::MediaType::audio);
        // Only these two answers switch audio off; with any other status it is left alone here.
        if (*hasAudioPermission_ == platform::CaptureAuthorization::restricted
            || *hasAudioPermission_ == platform::CaptureAuthorization::denied) {
            Console::log("🔇 Microphone permission denied / restricted. Audio features will be disabled.");
            links_.disableAudio();
        }
        Console::log("📡 Initializing devices...");
        refreshVideoCaptureDevices(false, autoSelectVideoDevice);
        health_.startResolutionMonitor();
        links_.startHotPlugObserving();
        windowSizing_.ensureKeyAndFirstResponder();
    }
    if (completion)
        completion();
}

// Lists the devices on the calling thread and hands the result to the main thread, where the
// catalogue's own state is read and changed. With autoSelect the rebuild at the end also puts a
// device and mode into use; without it only the lists change.
void DeviceCatalogue::refreshVideoCaptureDevices(bool clearExisting, bool autoSelect)
{
    auto discovered = captureSystem_->videoDevices();
    QPointer<QObject> alive(&lifetime_);
    platform::postToMain([alive, this, discovered = std::move(discovered), clearExisting, autoSelect] {
        if (!alive)
            return;
        // Raised before retryFormats receives it, so polls started below carry the new number
        // while those of an earlier discovery no longer match discoveryGeneration().
        const std::int64_t generation = ++videoDiscoveryGeneration_;
        const auto& activeDevice = activeMode_.device();
        // The selection is recorded before any list is published, because listeners run inside
        // publishDevices and might change the active mode. The rebuild then tries to restore what
        // was in use at this point.
        const std::optional<QString> previousID = activeDevice ? std::optional(deviceID(*activeDevice)) : std::nullopt;
        const auto previousFormat = activeMode_.format();
        const double previousRate = activeMode_.frameRate();

        // Listeners see an empty device list first and the new one afterwards. The mode dictionary
        // keeps its old content until the rebuild.
        if (clearExisting)
            publishDevices({});

        CaptureDeviceList taken;
        for (const auto& device : discovered) {
            if (deviceName(*device).contains(aggregateMarker)
                || QString::fromStdString(device->modelID()).contains(aggregateMarker)) {
                Console::log(QStringLiteral("🛑 Skipping aggregate V4L2 device: ") + deviceName(*device));
                continue;
            }
            // Of several devices with the same unique ID the first one listed is kept.
            const bool duplicate = std::any_of(
                taken.begin(), taken.end(), [&](const auto& other) { return other->uniqueID() == device->uniqueID(); });
            if (!duplicate)
                taken.push_back(device);
        }
        // This list may still hold devices without modes; rebuildNow later publishes a shorter one
        // without them.
        publishDevices(taken);

        // A device can show up before its formats do. The poll gets the device itself and not its
        // place in the list, since the rebuild below drops a device that has no modes yet.
        for (const auto& device : devices_) {
            if (!hasUsableFormat(*device))
                links_.retryFormats(device, 5, generation, autoSelect);
        }
        // Comes before the test for an empty list on purpose of effect: with no device left and
        // autoSelect set, the rebuild is what takes the current input out of use.
        rebuildDevicesDictionary(previousID, previousFormat, previousRate, autoSelect);

        if (devices_.empty()) {
            Console::log("❌ No available devices found.");
            return;
        }
        Console::log(QStringLiteral("📸 Found ") + QString::number(devices_.size())
                     + QStringLiteral(" Video Devices:"));
        Console::log("- localizedName - uniqueID - transportType - manufacturer - modelID");
        for (const auto& device : devices_) {
            Console::log(QStringLiteral("- ") + deviceName(*device) + QStringLiteral(" - ") + deviceID(*device)
                         + QStringLiteral(" - ") + stringForFourCharCode(device->transportType())
                         + QStringLiteral(" - ") + QString::fromStdString(device->manufacturer())
                         + QStringLiteral(" - ") + QString::fromStdString(device->modelID()));
            Console::log(QStringLiteral("   • ") + QString::number(device->formats().size())
                         + QStringLiteral(" hardware capture format(s)"));
        }
    });
}

// Takes its arguments by value because they are copied into the posted work, which may run after
// the caller's variables are gone.
void DeviceCatalogue::rebuildDevicesDictionary(std::optional<QString> preferredDeviceID,
                                               platform::CaptureFormatPtr preferredFormat,
                                               std::optional<double> preferredFrameRate, bool reconcileActiveSelection)
{
    QPointer<QObject> alive(&lifetime_);
    platform::postToMain([=, this] {
        if (alive)
            rebuildNow(preferredDeviceID, preferredFormat, preferredFrameRate, reconcileActiveSelection);
    });
}

// Builds the mode list of each device, drops devices without modes, publishes both results and
// then, if asked, picks a device and mode and activates them. The selection relies on the lists
// being published first, as it looks the chosen device up in devicesDictionary_.
void DeviceCatalogue::rebuildNow(const std::optional<QString>& preferredDeviceID,
                                 const platform::CaptureFormatPtr& preferredFormat,
                                 std::optional<double> preferredFrameRate, bool reconcileActiveSelection)
{
    threading::expectMainThread("rebuildDevicesDictionary");
    CaptureDeviceList kept;
    DeviceModeMap map;
    for (const auto& device : devices_) {
        CaptureModeList modes;
        for (const auto& format : device->formats()) {
            for (auto& mode : CaptureDeviceFormat::selections(format)) {
                // Different formats of a device can yield equal modes; only the first is listed.
                if (std::find(modes.begin(), modes.end(), mode) == modes.end())
                    modes.push_back(std::move(mode));
            }
        }
        // The order carries meaning: chooseMode, preferredVideoSelection and bestVideoSelection
        // all take the front entry as the best mode.
        sortModesBestFirst(modes);
        // Dropping such a device here gives the rule that each device published by a rebuild has
        // at least one mode in the dictionary.
        if (modes.empty()) {
            Console::log(QStringLiteral("Device ") + deviceName(*device) + QStringLiteral(" (") + deviceID(*device)
                         + QStringLiteral(") has no valid formats. Removing."));
            continue;
        }
        kept.push_back(device);
        map.emplace(device, std::move(modes));
    }
    // The devices go out before the dictionary, so a listener to devicesChanged still sees the
    // previous modes; devicesDictionaryChanged tells that both are current.
    publishDevices(kept);
    // Read now because the map is moved from on the next line.
    const auto mapSize = map.size();
    publishDevicesDictionary(std::move(map));
    Console::log(QStringLiteral("Rebuilt devicesDictionary with ") + QString::number(mapSize)
                 + QStringLiteral(" devices."));

    if (!reconcileActiveSelection)
        return;
    // With nothing to choose from, the input in use is removed rather than left pointing at a
    // device that is gone.
    if (kept.empty()) {
        Console::log("No valid video devices are connected.");
        activation_.removeCurrentVideoInput();
        return;
    }

    const auto& activeDevice = activeMode_.device();
    // The wanted device is the caller's, else the active one, else the last used one from the
    // preferences. If it is not among the kept devices, the first of them is chosen.
    std::optional<QString> wantedID = preferredDeviceID;
    if (!wantedID && activeDevice)
        wantedID = deviceID(*activeDevice);
    if (!wantedID)
        wantedID = preferences_.defaults().stringValue(preferenceKeys::selectedVideoDeviceID);
    // Format and rate may belong to another device than the one chosen, for instance after the
    // active one was unplugged. They then serve chooseMode as a target for the nearest mode in the
    // chosen device's own list.
    const auto wantedFormat = preferredFormat ? preferredFormat : activeMode_.format();
    const double wantedRate = preferredFrameRate.value_or(activeMode_.frameRate());

    platform::CaptureDevicePtr chosen = kept.front();
    if (wantedID) {
        const auto match =
            std::find_if(kept.begin(), kept.end(), [&](const auto& device) { return deviceID(*device) == *wantedID; });
        if (match != kept.end())
            chosen = *match;
    }
    // Neither at() nor the use of mode below is guarded: chosen comes from kept, whose devices
    // were all just entered with a non-empty list, and chooseMode returns nothing only for an
    // empty one.
    const auto mode = chooseMode(chosen, devicesDictionary_.at(chosen), wantedFormat, wantedRate);

    const bool bestWanted = preferences_.alwaysUseBestVideoMode();
    try {
        activation_.setActiveDevice(chosen, mode->format, mode->frameRate, !bestWanted);
    } catch (const CaptureEngineError& error) {
        Console::log(QStringLiteral("Failed to reconcile capture device ") + deviceName(*chosen) + QStringLiteral(": ")
                     + error.fullDescription());
        // An unplugged device must not stay in use because its replacement failed.
        const auto& active = activeMode_.device();
        // The active device is read again, since the failed attempt may have changed it. If it is
        // still connected, it is left in place.
        if (active && std::find(kept.begin(), kept.end(), active) == kept.end())
            activation_.removeCurrentVideoInput();
    }
}

// Tries in turn the best mode if the preference demands it, the wanted mode or its nearest
// neighbour, the mode saved for this device, the last used mode, and finally the best one. A
// wanted mode therefore wins over a saved one, which keeps the running mode across a refresh.
std::optional<CaptureDeviceFormat> DeviceCatalogue::chooseMode(const platform::CaptureDevicePtr& device,
                                                               const CaptureModeList& modes,
                                                               const platform::CaptureFormatPtr& wantedFormat,
                                                               double wantedRate) const
{
    if (modes.empty())
        return std::nullopt;
    if (preferences_.alwaysUseBestVideoMode())
        return modes.front();
    if (wantedFormat) {
        const CaptureDeviceFormat wanted(wantedFormat, wantedRate);
        // An equal mode is taken first; the nearest one is sought only when the device does not
        // offer it.
        const auto sameID = std::find(modes.begin(), modes.end(), wanted);
        if (sameID != modes.end())
            return *sameID;
        if (auto near = nearestMode(modes, wanted.width, wanted.height, wanted.pixelFormatType, wantedRate))
            return near;
    }
    if (auto saved = preferences_.preferredVideoMode(deviceID(*device))) {
        if (auto match = selectionMatching(*saved, modes))
            return match;
    }
    if (auto last = lastUsedMode(preferences_.defaults(), deviceID(*device), modes))
        return last;
    return modes.front();
}

bool DeviceCatalogue::isVideoDeviceAvailable(const QString& uniqueID) const
{
    return std::any_of(devices_.begin(), devices_.end(),
                       [&](const auto& device) { return deviceID(*device) == uniqueID; });
}

// Unlike chooseMode it ignores the running and the last used mode: the answer is the saved mode,
// or the best one if none is saved, the saved one no longer matches or the best mode is switched
// on. It is empty only for a device that is unknown or has no modes.
std::optional<CaptureDeviceFormat>
DeviceCatalogue::preferredVideoSelection(const platform::CaptureDevicePtr& device) const
{
    const auto entry = devicesDictionary_.find(device);
    if (entry == devicesDictionary_.end() || entry->second.empty())
        return std::nullopt;
    if (!preferences_.alwaysUseBestVideoMode()) {
        if (auto saved = preferences_.preferredVideoMode(deviceID(*device))) {
            if (auto match = selectionMatching(*saved, entry->second))
                return match;
        }
    }
    return entry->second.front();
}

// Gives the saved mode even while the best mode is switched on, and never falls back to the best
// one, so an empty result tells the caller that no saved choice can be used.
std::optional<CaptureDeviceFormat>
DeviceCatalogue::savedPreferredSelection(const platform::CaptureDevicePtr& device) const
{
    const auto entry = devicesDictionary_.find(device);
    if (entry == devicesDictionary_.end() || entry->second.empty())
        return std::nullopt;
    const auto saved = preferences_.preferredVideoMode(deviceID(*device));
    return saved ? selectionMatching(*saved, entry->second) : std::nullopt;
}

// Throws CaptureEngineError when the device has no entry in the dictionary or an empty one; both
// callers in this class catch it and log.
void DeviceCatalogue::selectPreferredVideoMode(const platform::CaptureDevicePtr& device)
{
    const auto mode = preferredVideoSelection(device);
    if (!mode)
        throw CaptureEngineError::noCaptureModes(deviceName(*device));
    activation_.setActiveDevice(device, mode->format, mode->frameRate, !preferences_.alwaysUseBestVideoMode());
}

void DeviceCatalogue::applyPreferredVideoMode(const QString& uniqueID)
{
    const auto device = std::find_if(devices_.begin(), devices_.end(),
                                     [&](const auto& candidate) { return deviceID(*candidate) == uniqueID; });
    if (device == devices_.end()) {
        Console::log(QStringLiteral("Cannot apply preferred mode: device ") + uniqueID
                     + QStringLiteral(" is not connected."));
        return;
    }
    const auto chosen = *device; // the list may change while the best-mode switch reconciles
    // Choosing a mode by hand switches the best mode off, and the active device follows.
    if (preferences_.alwaysUseBestVideoMode()) {
        // Must be switched off before reconciling: preferredVideoSelection reads the preference
        // and would otherwise pick the best mode again for the active device.
        preferences_.setAlwaysUseBestVideoMode(false);
        reconcileActiveVideoSelection();
    }
    try {
        selectPreferredVideoMode(chosen);
    } catch (const CaptureEngineError& error) {
        Console::log(QStringLiteral("Failed to apply preferred mode for ") + deviceName(*chosen) + QStringLiteral(": ")
                     + error.localizedDescription());
    }
}

void DeviceCatalogue::reconcileActiveVideoSelection()
{
    if (!activeMode_.device())
        return;
    // Held as a copy, because activating a mode can change the active device while this one is
    // still needed for the call and the log text.
    const auto device = activeMode_.device();
    try {
        selectPreferredVideoMode(device);
    } catch (const CaptureEngineError& error) {
        Console::log(QStringLiteral("Failed to reconcile active capture mode for ") + deviceName(*device)
                     + QStringLiteral(": ") + error.localizedDescription());
    }
}

CaptureModeList DeviceCatalogue::inputMenuSelections(const platform::CaptureDevicePtr& device) const
{
    const auto entry = devicesDictionary_.find(device);
    if (entry == devicesDictionary_.end())
        return {};
    if (links_.showAllVideoFrameRates())
        return entry->second;
    // Keeps the modes that run at the top rate of their format, in the same best-first order. The
    // tolerance absorbs rounding: with a maximum of 60, a rate of 59.995 differs by 0.005 and
    // stays, while 59.94 differs by 0.06 and is left out.
    CaptureModeList top;
    for (const auto& mode : entry->second) {
        if (std::abs(mode.frameRate - mode.maxFrameRate) < 0.01)
            top.push_back(mode);
    }
    return top;
}

// Takes no notice of saved modes or of the best-mode preference.
std::optional<CaptureDeviceFormat> DeviceCatalogue::bestVideoSelection(const platform::CaptureDevicePtr& device) const
{
    const auto entry = devicesDictionary_.find(device);
    if (entry == devicesDictionary_.end() || entry->second.empty())
        return std::nullopt;
    return entry->second.front();
}

// Stores the list before calling the link, so a listener that asks devices() gets the new one.
// Iterators into the old list end here, which is why rebuildNow must publish only after its loop.
void DeviceCatalogue::publishDevices(CaptureDeviceList devices)
{
    threading::expectMainThread("devices");
    devices_ = std::move(devices);
    links_.devicesChanged();
}

// References to mode lists taken from the previous dictionary are invalid after this call.
void DeviceCatalogue::publishDevicesDictionary(DeviceModeMap map)
{
    threading::expectMainThread("devicesDictionary");
    devicesDictionary_ = std::move(map);
    links_.devicesDictionaryChanged();
}

} // namespace vidmira::controller
