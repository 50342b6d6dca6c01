#include "automation/actions/DesktopActions.h"

#include "automation/actions/DesktopActionError.h"
#include "automation/actions/DesktopActionText.h"

#include <algorithm>

namespace vidmira {

using platform::MainTask;

MainTask<std::vector<DeviceEntity>> DeviceQuery::suggestedEntities(AutomationOperations& service)
{
    std::vector<DeviceEntity> entities;
    const auto devices = co_await service.listCaptureDevices();
    for (const auto& device : devices) {
        for (const auto& mode : device.modes)
            entities.push_back({device.id + u'|' + mode.id, device.name, actionModeDescription(mode), device.id,
                                mode.id});
    }
    co_return entities;
}

MainTask<std::vector<DeviceEntity>> DeviceQuery::entities(AutomationOperations& service, QStringList ids)
{
    std::vector<DeviceEntity> found;
    auto suggested = co_await suggestedEntities(service);
    for (auto& entity : suggested) {
        const bool wanted = ids.contains(entity.id);
        const bool listed = std::any_of(found.begin(), found.end(), [&](const auto& e) { return e.id == entity.id; });
        if (wanted && !listed)
            found.push_back(std::move(entity));
    }
    co_return found;
}

MainTask<QString> GetStatusIntent::perform(AutomationOperations& service) const
{
    const auto status = co_await service.status();
    co_return actionJSON(encodeRecord(status));
}

MainTask<CaptureImageIntent::File> CaptureImageIntent::perform(AutomationOperations& service) const
{
    auto frame = co_await service.captureFrame(applyCaptureArea, maxWidth, maxHeight);
    co_return File{std::move(frame.pngData), QStringLiteral("screenshot.png"), QStringLiteral("image/png")};
}

MainTask<QString> StartTextLoggingIntent::perform(AutomationOperations& service) const
{
    const auto logged = co_await service.startTextLogging(duration, applyCaptureArea);
    co_return logged.text;
}

MainTask<QString> StartVideoCaptureIntent::perform(AutomationOperations& service) const
{
    const auto recording = co_await service.startVideoCapture(duration);
    co_return recording.filePath;
}

MainTask<QString> CaptureTextIntent::perform(AutomationOperations& service) const
{
    const auto recognized = co_await service.recognizeText(true);
    const QString text = recognized.text;
    if (text.isEmpty())
        throw DesktopActionError(QStringLiteral("CaptureTextIntent"), 2, QStringLiteral("No text recognized."));
    co_return text;
}

MainTask<QStringList> ListCaptureDevicesIntent::perform(AutomationOperations& service) const
{
    const auto devices = co_await service.listCaptureDevices();
    co_return QStringList{compactJSON(actionDeviceMap(devices))};
}

MainTask<QStringList> ListDeviceFormatsIntent::perform(AutomationOperations& service) const
{
    const auto devices = co_await service.listCaptureDevices();
    const auto device = std::find_if(devices.begin(), devices.end(),
                                     [&](const auto& candidate) { return candidate.id == deviceIdentifier; });
    if (device == devices.end())
        throw DesktopActionError(QStringLiteral("ListDeviceFormatsIntent"), 1, QStringLiteral("Device not found."));
    QJsonObject modes;
    for (const auto& mode : device->modes)
        modes.insert(mode.id, actionModeDescription(mode));
    co_return QStringList{compactJSON(modes)};
}

MainTask<void> SelectCaptureDeviceIntent::perform(AutomationOperations& service) const
{
    // The service's message is not passed on: the action has no result.
    co_await service.selectCaptureMode(selectedDeviceAndFormat.deviceUUID, selectedDeviceAndFormat.formatUUID);
}

MainTask<QString> DiagnosticsIntent::perform(AutomationOperations& service) const
{
    const auto diagnostics = co_await service.diagnostics();
    co_return actionJSON(encodeRecord(diagnostics));
}

QString ReleaseAllInputsIntent::perform(AutomationOperations& service) const
{
    service.releaseAllInputs();
    return QStringLiteral("Released all Mirakey keys and mouse buttons.");
}

} // namespace vidmira
