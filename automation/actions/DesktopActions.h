#pragma once

#include "automation/AutomationOperations.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace vidmira {

// The system actions offered to desktop automation. Each is a small value type: its
// title, its parameters (with their titles and defaults) and a perform step that calls the
// automation service, so capture, recognition, device selection and the read switch behave
// as they do for socket clients. They carry no token; the service's read switch is their
// guard, and Release All Inputs needs none. Main thread.

struct ActionParameter {
    const char* name;
    const char* title;
};

// One selectable pair of capture device and mode.
struct DeviceEntity {
    QString id; // the device's id and the mode's id joined by "|"
    QString deviceName;
    QString formatDescription;
    QString deviceUUID;
    QString formatUUID;

    static constexpr const char* typeDisplayName = "Capture Device";
    friend bool operator==(const DeviceEntity&, const DeviceEntity&) = default;
};

// The options of the device and mode parameter.
struct DeviceQuery {
    // One entity for each mode of each device, in the service's order.
    static platform::MainTask<std::vector<DeviceEntity>> suggestedEntities(AutomationOperations& service);
    // The suggested entities whose id is among ids, in listing order, each once.
    static platform::MainTask<std::vector<DeviceEntity>> entities(AutomationOperations& service, QStringList ids);
};

struct GetStatusIntent {
    static constexpr const char* title = "Get Vidmira Status";
    static constexpr std::array<ActionParameter, 0> parameters{};
    platform::MainTask<QString> perform(AutomationOperations& service) const;
};

struct CaptureImageIntent {
    static constexpr const char* title = "Capture Image";
    static constexpr const char* parameterSummary = "Capture image";
    static constexpr std::array<ActionParameter, 3> parameters{
        {{"applyCaptureArea", "Apply Capture Area"}, {"maxWidth", "Maximum Width"}, {"maxHeight", "Maximum Height"}}};
    bool applyCaptureArea = true;
    std::optional<std::int64_t> maxWidth;
    std::optional<std::int64_t> maxHeight;

    struct File {
        QByteArray data;
        QString name;
        QString contentType;
    };
    platform::MainTask<File> perform(AutomationOperations& service) const;
};

struct StartTextLoggingIntent {
    static constexpr const char* title = "Start Text Logging";
    static constexpr std::array<ActionParameter, 2> parameters{
        {{"duration", "Duration"}, {"applyCaptureArea", "Apply Capture Area"}}};
    double duration = 30.0; // seconds; the service clamps it
    bool applyCaptureArea = true;
    platform::MainTask<QString> perform(AutomationOperations& service) const;
};

struct StartVideoCaptureIntent {
    static constexpr const char* title = "Start Video Capture";
    static constexpr std::array<ActionParameter, 1> parameters{{{"duration", "Duration"}}};
    double duration = 30.0; // seconds; the service clamps it
    // The movie's file path.
    platform::MainTask<QString> perform(AutomationOperations& service) const;
};

struct CaptureTextIntent {
    static constexpr const char* title = "Capture Text";
    static constexpr const char* parameterSummary = "Extract text from video frame";
    static constexpr std::array<ActionParameter, 0> parameters{};
    // Fails with code 2 when the screen shows no text.
    platform::MainTask<QString> perform(AutomationOperations& service) const;
};

struct ListCaptureDevicesIntent {
    static constexpr const char* title = "List Capture Devices";
    static constexpr std::array<ActionParameter, 0> parameters{};
    // One text: the device map as JSON.
    platform::MainTask<QStringList> perform(AutomationOperations& service) const;
};

struct ListDeviceFormatsIntent {
    static constexpr const char* title = "List Device Formats";
    static constexpr std::array<ActionParameter, 1> parameters{{{"deviceIdentifier", "Device Identifier"}}};
    QString deviceIdentifier;
    // One text: the device's mode ids mapped to their descriptions, as JSON. Fails with
    // code 1 when no device has exactly that id.
    platform::MainTask<QStringList> perform(AutomationOperations& service) const;
};

struct SelectCaptureDeviceIntent {
    static constexpr const char* title = "Select Capture Device & Format";
    static constexpr std::array<ActionParameter, 1> parameters{
        {{"selectedDeviceAndFormat", "Select Device and Format"}}};
    DeviceEntity selectedDeviceAndFormat;
    platform::MainTask<void> perform(AutomationOperations& service) const;
};

struct DiagnosticsIntent {
    static constexpr const char* title = "Get Diagnostics";
    static constexpr std::array<ActionParameter, 0> parameters{};
    platform::MainTask<QString> perform(AutomationOperations& service) const;
};

struct ReleaseAllInputsIntent {
    static constexpr const char* title = "Release All Inputs";
    static constexpr std::array<ActionParameter, 0> parameters{};
    // Checks no switch and does not ask whether a dongle is connected.
    QString perform(AutomationOperations& service) const;
};

} // namespace vidmira
