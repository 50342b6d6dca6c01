#include "automation/DeviceObjCaptureEngine.h"

#include "automation/VidmiraAutomationError.h"
#include "capture/DeviceObj.h"
#include "capture/PixelFormatText.h"

namespace vidmira {

namespace {

AutomationCaptureEngine::Device describeDevice(const platform::CaptureDevice& device)
{
    return {QString::fromStdString(device.uniqueID()), QString::fromStdString(device.localizedName()),
            QString::fromStdString(device.manufacturer()), QString::fromStdString(device.modelID()), std::nullopt};
}

AutomationCaptureEngine::Mode describeMode(const CaptureDeviceFormat& mode)
{
    AutomationCaptureEngine::Mode described{mode.id(), mode.width, mode.height, mode.frameRate, QString(), {}};
    if (mode.format) {
        described.pixelFormat = fourcc(*mode.format);
        described.colorSpaces = mode.format->supportedColorSpaces();
    }
    return described;
}

} // namespace

DeviceObjCaptureEngine::DeviceObjCaptureEngine(DeviceObj& deviceObj)
    : deviceObj_(deviceObj)
{
}

std::optional<platform::CaptureAuthorization> DeviceObjCaptureEngine::authorization(platform::MediaType type) const
{
    return deviceObj_.captureSystem()->authorization(type);
}

void DeviceObjCaptureEngine::requestVideoAccess(std::function<void(bool)> completion)
{
    // Linux asks no question: the answer is the state the capture nodes are in.
    completion(deviceObj_.captureSystem()->authorization(platform::MediaType::video)
               == platform::CaptureAuthorization::authorized);
}

bool DeviceObjCaptureEngine::hasInitializedDevices() const
{
    return deviceObj_.hasInitializedDevices();
}

void DeviceObjCaptureEngine::initializeDevices(bool autoSelectVideoDevice, std::function<void()> completion)
{
    deviceObj_.initializeDevices(autoSelectVideoDevice, completion);
}

void DeviceObjCaptureEngine::refreshVideoCaptureDevices(bool clearExisting, bool autoSelect)
{
    deviceObj_.refreshVideoCaptureDevices(clearExisting, autoSelect);
}

std::vector<AutomationCaptureEngine::Device> DeviceObjCaptureEngine::devices() const
{
    std::vector<Device> list;
    const auto& modeMap = deviceObj_.devicesDictionary();
    for (const auto& device : deviceObj_.devices()) {
        if (!device)
            continue;
        Device described = describeDevice(*device);
        if (const auto entry = modeMap.find(device); entry != modeMap.end()) {
            described.modes.emplace();
            for (const auto& mode : entry->second)
                described.modes->push_back(describeMode(mode));
        }
        list.push_back(std::move(described));
    }
    return list;
}

bool DeviceObjCaptureEngine::modeMapIsEmpty() const
{
    return deviceObj_.devicesDictionary().empty();
}

std::optional<AutomationCaptureEngine::Device> DeviceObjCaptureEngine::activeDevice() const
{
    const auto& device = deviceObj_.activeDevice();
    if (!device)
        return std::nullopt;
    return describeDevice(*device);
}

std::optional<AutomationCaptureEngine::ActiveMode> DeviceObjCaptureEngine::activeMode() const
{
    const auto& format = deviceObj_.activeFormat();
    if (!format)
        return std::nullopt;
    const CaptureDeviceFormat mode(format, deviceObj_.activeFrameRate());
    return ActiveMode{mode.id(), format->width(), format->height(), deviceObj_.activeFrameRate()};
}

void DeviceObjCaptureEngine::setActiveDevice(const QString& deviceID, const QString& modeID, bool savePreferredMode)
{
    const auto& modeMap = deviceObj_.devicesDictionary();
    for (const auto& device : deviceObj_.devices()) {
        if (!device || QString::fromStdString(device->uniqueID()) != deviceID)
            continue;
        const auto entry = modeMap.find(device);
        if (entry == modeMap.end())
            break;
        for (const auto& mode : entry->second) {
            if (mode.id() == modeID) {
                deviceObj_.setActiveDevice(device, mode.format, mode.frameRate, savePreferredMode);
                return;
            }
        }
        break;
    }
    // The lists changed between the caller's look and this one.
    throw VidmiraAutomationError::modeNotFound();
}

bool DeviceObjCaptureEngine::refreshActualCaptureModeStatus()
{
    return deviceObj_.refreshActualCaptureModeStatus();
}

std::optional<QString> DeviceObjCaptureEngine::actualCaptureModeDescription() const
{
    return deviceObj_.actualCaptureModeDescription();
}

QString DeviceObjCaptureEngine::captureSessionDiagnostics()
{
    return deviceObj_.captureSessionDiagnostics();
}

VideoColorMode DeviceObjCaptureEngine::effectiveVideoColorMode() const
{
    return deviceObj_.effectiveVideoColorMode();
}

std::optional<QString> DeviceObjCaptureEngine::colorMetadataSummary() const
{
    const auto& metadata = deviceObj_.currentVideoColorMetadata();
    if (!metadata)
        return std::nullopt;
    return metadata->summary();
}

std::optional<QString> DeviceObjCaptureEngine::selectedAudioInputName() const
{
    const auto& input = deviceObj_.selectedAudioInput();
    if (!input)
        return std::nullopt;
    return input->name;
}

bool DeviceObjCaptureEngine::isAudioEnabled() const
{
    return deviceObj_.isAudioEnabled();
}

bool DeviceObjCaptureEngine::isRecording() const
{
    return deviceObj_.isRecording();
}

bool DeviceObjCaptureEngine::hasLatestFrame() const
{
    return deviceObj_.latestCapturedFrame() != nullptr;
}

std::optional<FrameSnapshot> DeviceObjCaptureEngine::currentFrameSnapshot(bool applyingCaptureArea,
                                                                          const QString& purpose) const
{
    return deviceObj_.currentFrameSnapshot(applyingCaptureArea, purpose);
}

platform::RecognitionRequestPtr DeviceObjCaptureEngine::recognizeText(const QImage& image,
                                                                      std::function<void(QString text)> done)
{
    // Errors arrive as no lines, so every way ends in a text.
    return deviceObj_.recognizeText(image, [done = std::move(done)](std::vector<platform::RecognizedLine> lines) {
        done(controller::joinedRecognizedText(lines).value_or(QString()));
    });
}

std::optional<QUuid> DeviceObjCaptureEngine::startAutomationRecording(double duration, RecordingCompletion completion)
{
    return deviceObj_.startAutomationRecording(duration, std::move(completion));
}

void DeviceObjCaptureEngine::stopAutomationRecording(const QUuid& token)
{
    deviceObj_.stopAutomationRecording(token);
}

void DeviceObjCaptureEngine::presentDisplayMessage(const QString& text)
{
    deviceObj_.presentDisplayMessage(text);
}

} // namespace vidmira
