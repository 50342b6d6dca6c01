#pragma once

#include "platform/bluetooth/simulated/SimulatedBluetoothCentral.h"
#include "platform/audio/AudioSystem.h"
#include "platform/video/simulated/SimulatedCaptureDevice.h"

#include <QImage>
#include <QJsonValue>
#include <QString>
#include <QUrl>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vidmira::platform::simulated {
class SimulatedCaptureSystem;
}

namespace vidmira::testbed {

// A scenario that cannot be used; the message names the member at fault.
class ScenarioError : public std::runtime_error {
public:
    explicit ScenarioError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// What a simulated device shows.
struct FrameSource {
    enum class Kind { bars, image, text };
    Kind kind = Kind::bars;
    QImage image;      // Kind::image, as loaded
    QStringList lines; // Kind::text
    // Kind::text: the lines every other change shows in place of the inverted picture.
    QStringList changedLines;
};

struct ScenarioDevice {
    platform::simulated::SimulatedDeviceSpec spec;
    FrameSource frames;
    std::optional<double> changeEvery; // seconds between picture changes
};

// A simulated Mirakey dongle: it advertises from the start.
struct ScenarioDongle {
    QUuid identifier;
    QString name;
    bool refusesPairing = false;
};

// Something that happens at a time after the start: to the capture devices, or to the
// dongles (the other function is empty).
struct ScenarioEvent {
    double at = 0;
    std::function<void(platform::simulated::SimulatedCaptureSystem&)> apply;
    std::function<void(platform::simulated::SimulatedBluetoothCentral&)> applyToDongles;
    // The user chooses "Set Capture Area" once the picture is shown.
    bool startsCaptureAreaSelection = false;
    // The user imports this effect package (absolute) through the Effects pane's "Import
    // Effect…".
    std::optional<QString> importsEffect;
};

struct Scenario {
    std::vector<std::pair<QString, QJsonValue>> settings; // by key
    std::vector<ScenarioDevice> devices;
    std::vector<ScenarioDongle> dongles;
    std::optional<QString> dongleReportLog; // absolute
    // Where the language model server answers ("http://127.0.0.1:<port>"), in place of the
    // usual local one.
    std::optional<QUrl> modelServer;
    // Sound inputs of the simulated sound server, numbered from 1 in this order.
    std::vector<platform::AudioDeviceRecord> audioInputs;
    std::vector<ScenarioEvent> events;
};

// Reads a scenario; relative file names are relative to folder. Throws ScenarioError.
Scenario parseScenario(const QByteArray& json, const QString& folder);
Scenario loadScenario(const QString& path);

// The device with its painter, as present from the start or plugged in by an event.
platform::simulated::SimulatedCaptureDevicePtr addScenarioDevice(platform::simulated::SimulatedCaptureSystem& system,
                                                                 const ScenarioDevice& device, bool plugIn);

// The scenario's dongles on the central, and its report log when it names one. Throws
// ScenarioError when the log cannot be written.
void addScenarioDongles(platform::simulated::SimulatedBluetoothCentral& central, const Scenario& scenario);

} // namespace vidmira::testbed
