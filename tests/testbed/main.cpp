// vidmira-testbed --scenario FILE: the application, wired to simulated capture devices
// that the scenario describes. Test-only; it mirrors the console log to standard error so
// that black-box tests can follow what the application does.
#include "Scenario.h"

#include "shell/ApplicationWiring.h"
#include "foundation/Console.h"
#include "foundation/PreferencesStore.h"
#include "automation/llm/LocalLLMService.h"
#include "capture/DeviceObj.h"
#include "foundation/AppPreferences.h"
#include "effects/EffectCheck.h"
#include "display/selection/CaptureAreaSelection.h"
#include "dongle/MirakeyController.h"
#include "platform/bluetooth/simulated/SimulatedBluetoothCentral.h"
#include "platform/audio/simulated/SimulatedAudioSystem.h"
#include "platform/video/simulated/SimulatedCaptureSystem.h"
#include "tests/support/KeepGlDriverLoaded.h"
#include "ui/settings/EffectFilePanels.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QVariant>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

namespace {

using namespace vidmira;

int fail(const QString& message)
{
    std::fprintf(stderr, "vidmira-testbed: %s\n", message.toUtf8().constData());
    return 2;
}

// A setting's value as the user defaults keep it: lists and maps as JSON data.
QVariant storedValue(const QJsonValue& value)
{
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isDouble()) {
        const double number = value.toDouble();
        if (number == static_cast<double>(static_cast<qint64>(number)))
            return static_cast<qint64>(number);
        return number;
    }
    return value.toVariant();
}

// "Set Capture Area" as soon as the main window shows a picture to draw on.
void startCaptureAreaSelectionOnceShown()
{
    auto* tool = display::CaptureAreaSelection::mainWindowTool();
    if (tool && tool->videoGeometry()) {
        tool->startCropSelection();
        return;
    }
    QTimer::singleShot(100, [] { startCaptureAreaSelectionOnceShown(); });
}

// The Effects pane's panels as a user answers them: the scenario's file is chosen, and an
// alert is written to the log, where the tests read it.
class ChosenFilePanels final : public ui::EffectFilePanels {
public:
    explicit ChosenFilePanels(QString file) : file_(std::move(file)) {}
    std::optional<QString> chooseFileToImport() override { return file_; }
    std::optional<QString> chooseFileToExport(const QString&) override { return std::nullopt; }
    void showAlert(const QString& message, const QString& informativeText) override
    {
        Console::log(QStringLiteral("Alert: ") + message + QStringLiteral(": ") + informativeText);
    }

private:
    QString file_;
};

void importEffect(const QString& file)
{
    auto importing = ui::importEffect(DeviceObj::shared().effects(), std::make_shared<ChosenFilePanels>(file));
    (void)importing;
}

void storeSettings(const testbed::Scenario& scenario)
{
    // Written and closed before the application's own store first reads the file.
    auto store = makeUserPreferencesStore();
    for (const auto& [key, value] : scenario.settings)
        store->setValue(key, storedValue(value));
}

} // namespace

int main(int argc, char** argv)
{
    std::optional<QString> scenarioPath;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--scenario") == 0 && i + 1 < argc)
            scenarioPath = QString::fromLocal8Bit(argv[++i]);
        else
            return fail(QStringLiteral("usage: vidmira-testbed --scenario FILE"));
    }
    if (!scenarioPath)
        return fail(QStringLiteral("usage: vidmira-testbed --scenario FILE"));

    std::shared_ptr<testbed::Scenario> scenario;
    try {
        scenario = std::make_shared<testbed::Scenario>(testbed::loadScenario(*scenarioPath));
    } catch (const testbed::ScenarioError& error) {
        return fail(QString::fromStdString(error.what()));
    }

    const auto system = std::make_shared<platform::simulated::SimulatedCaptureSystem>();
    const auto dongles = std::make_shared<platform::simulated::SimulatedBluetoothCentral>();
    try {
        testbed::addScenarioDongles(*dongles, *scenario);
    } catch (const testbed::ScenarioError& error) {
        return fail(QString::fromStdString(error.what()));
    }
    const auto audio = std::make_shared<platform::simulated::SimulatedAudioSystem>();
    ApplicationHooks hooks;
    hooks.prepare = [scenario, system, dongles, audio] {
        Console::setMirror([](const QString& line) {
            std::fprintf(stderr, "%s\n", line.toUtf8().constData());
            std::fflush(stderr);
        });
        storeSettings(*scenario);
        useEffectCheckProgram(QStringLiteral(VIDMIRA_EFFECT_CHECK_PATH));
        for (const auto& device : scenario->devices)
            testbed::addScenarioDevice(*system, device, false);
        audio->setDevices(scenario->audioInputs);
        DeviceObj::installSharedForTesting(system, AppPreferences::shared(), audio);
        MirakeyController::installSharedForTesting(dongles, std::make_unique<platform::ManualWakeSource>(),
                                                   AppPreferences::shared());
        // Before anything asks the model: the automation service, the watcher and the
        // settings window each make their own service on the default address.
        if (scenario->modelServer)
            LocalLLMService::useBaseUrl(*scenario->modelServer);
        for (const auto& event : scenario->events) {
            QTimer::singleShot(static_cast<int>(event.at * 1000),
                               [system, dongles, apply = event.apply, applyToDongles = event.applyToDongles,
                                capture = event.startsCaptureAreaSelection, effect = event.importsEffect] {
                                   if (apply)
                                       apply(*system);
                                   if (applyToDongles)
                                       applyToDongles(*dongles);
                                   if (capture)
                                       startCaptureAreaSelectionOnceShown();
                                   if (effect)
                                       importEffect(*effect);
                               });
        }
    };
    testing::keepGlDriverLoaded();
    return runApplication(argc, argv, hooks);
}
