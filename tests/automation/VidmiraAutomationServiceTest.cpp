#include "foundation/AppPreferences.h"
#include "foundation/Console.h"
#include "foundation/Metrics.h"
#include "automation/AutomationMethodTable.h"
#include "automation/PendingTriggers.h"
#include "automation/VidmiraAutomationService.h"
#include "platform/time/VirtualClock.h"
#include "tests/automation/TaskOutcome.h"
#include "tests/fakes/FakeAutomationCaptureEngine.h"
#include "tests/fakes/FakeAutomationDongleControl.h"

#include <QJsonDocument>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

using namespace vidmira;
using platform::CaptureAuthorization;
using platform::CaptureColorSpace;
using tests::FakeAutomationCaptureEngine;
using tests::FakeAutomationDongleControl;
using tests::TaskOutcome;

namespace {

const QUuid dongleA = QUuid::fromString(QStringLiteral("8F0C2C1E-6B0A-4C1D-9E2F-0123456789AB"));
const QUuid dongleB = QUuid::fromString(QStringLiteral("00000000-6B0A-4C1D-9E2F-0123456789AB"));

class AutomationServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppPreferences::installSharedForTesting(makeMemoryPreferencesStore());
        Console::resetForTesting();
        Metrics::resetForTesting();
        service = std::make_unique<VidmiraAutomationService>(capture, dongles, AppPreferences::shared());
    }
    void TearDown() override { AppPreferences::installSharedForTesting(makeMemoryPreferencesStore()); }

    AppPreferences& preferences() { return AppPreferences::shared(); }

    // Runs one method through the table, advancing virtual time (at most seconds) until it
    // has answered.
    TaskOutcome<QJsonValue> call(const QString& method, const QByteArray& params = "{}", double seconds = 70)
    {
        TaskOutcome<QJsonValue> outcome;
        auto running = tests::recordOutcome(
            AutomationMethodTable::execute(*service, method, QJsonDocument::fromJson(params).object()), outcome);
        for (int step = 0; step < seconds / 0.05 && !outcome.finished; ++step) {
            clock.advance(0.05);
            // Frames are encoded on their own queue: let it finish before looking again.
            service->imageQueue().sync([] {});
            platform::VirtualClock::drainMainThread();
        }
        EXPECT_TRUE(outcome.finished) << method.toStdString();
        return outcome;
    }
    QString errorOf(const QString& method, const QByteArray& params = "{}")
    {
        return call(method, params).error.value_or(QStringLiteral("<success>"));
    }
    QJsonObject resultOf(const QString& method, const QByteArray& params = "{}")
    {
        auto outcome = call(method, params);
        EXPECT_FALSE(outcome.error) << outcome.error->toStdString();
        return outcome.value.value_or(QJsonValue()).toObject();
    }

    static FakeAutomationCaptureEngine::Device captureDevice(const QString& id, const QString& name)
    {
        using F = FakeAutomationCaptureEngine;
        return F::makeDevice(id, name,
                             std::vector<F::Mode>{F::makeMode(1920, 1080, 59.94, "1920x1080-59.940-1",
                                                              {CaptureColorSpace::sRGB, CaptureColorSpace::p3D65,
                                                               CaptureColorSpace::bt2020, CaptureColorSpace::sRGB}),
                                                  F::makeMode(1280, 720, 59.995, "1280x720-59.995-2"),
                                                  F::makeMode(640, 480, 60.0, "640x480-60.000-3")});
    }

    // A device in use that shows a 1920 x 1080 still, with read access on.
    void showStill()
    {
        preferences().setAutomationReadAccessEnabled(true);
        capture->initialized = true;
        capture->deviceList = {captureDevice("sim-1", "Test Capture")};
        capture->active = capture->deviceList[0];
        FrameSnapshot still;
        still.image = QImage(1920, 1080, QImage::Format_RGB32);
        still.image.fill(QColor(20, 90, 200));
        still.fingerprint.assign(64 * 36, 70);
        still.sourceSize = {1920, 1080};
        capture->snapshot = still;
    }
    // Moves the first share of the still's fingerprint samples by step.
    void changeSamples(double share, int step = 20)
    {
        auto& samples = capture->snapshot->fingerprint;
        const auto count = static_cast<std::size_t>(share * static_cast<double>(samples.size()));
        for (std::size_t i = 0; i < count; ++i)
            samples[i] = static_cast<std::uint8_t>(70 + step);
    }
    QString message(const TaskOutcome<QJsonValue>& outcome)
    {
        return outcome.error ? *outcome.error : outcome.value->toObject().value("message").toString();
    }

    platform::VirtualClock clock;
    platform::ScopedClock installed{clock};
    std::shared_ptr<FakeAutomationCaptureEngine> capture = std::make_shared<FakeAutomationCaptureEngine>();
    std::shared_ptr<FakeAutomationDongleControl> dongles = std::make_shared<FakeAutomationDongleControl>();
    std::unique_ptr<VidmiraAutomationService> service;
};

} // namespace

TEST_F(AutomationServiceTest, GatesEachMethodClassInOrder)
{
    const QString readOff = "Automation read access is disabled in Vidmira Settings.";
    const QString controlOff = "Mirakey automation control is disabled in Vidmira Settings.";
    const QString notReady = "Mirakey is not connected and ready.";
    const QString unknownFrame =
        "The referenced frame is no longer in Vidmira's recent frame cache. Capture a new frame first.";
    struct Case {
        const char* method;
        QByteArray params;
        bool read;
        bool control;
        bool ready;
        QString error;
    };
    const std::vector<Case> cases = {
        {"status", "{}", false, true, true, readOff},
        {"list_capture_devices", "{}", false, true, true, readOff},
        {"diagnostics", "{}", false, true, true, readOff},
        {"select_capture_mode", R"({"device_id":"d","mode_id":"m"})", false, true, true, readOff},
        {"select_capture_mode", R"({"device_id":"d"})", false, false, false, "Missing string parameter: mode_id."},
        {"list_mirakeys", "{}", false, true, true, readOff},
        {"capture_frame", "{}", false, true, true, readOff},
        {"capture_frame", "{}", true, false, false, "No capture frame is available."},
        {"recognize_text", "{}", false, true, true, readOff},
        {"start_text_logging", R"({"duration":1})", false, true, true, readOff},
        {"start_text_stream", "{}", false, true, true, readOff},
        {"poll_text_stream", "{}", false, true, true, readOff},
        {"stop_text_stream", "{}", false, true, true, readOff},
        {"analyze_text", R"({"prompt":"p"})", false, true, true, readOff},
        {"poll_triggers", "{}", false, true, true, readOff},
        {"start_video_capture", R"({"duration":1})", false, true, true, readOff},
        {"wait_for_change", R"({"frame_id":"f"})", false, true, true, readOff},
        {"wait_for_change", R"({"frame_id":"f"})", true, false, false, unknownFrame},
        {"connect_mirakey", R"({"dongle_id":"x"})", true, false, true, controlOff},
        {"connect_mirakey", R"({"dongle_id":"x"})", false, true, false, "The requested Mirakey is not available."},
        {"disconnect_mirakey", "{}", true, false, true, controlOff},
        {"disconnect_mirakey", "{}", false, true, false, "<success>"},
        {"type_text", R"({"text":"a"})", true, false, true, controlOff},
        {"type_text", R"({"text":""})", true, false, true, "Missing string parameter: text."},
        {"type_text", R"({"text":"a"})", true, true, false, notReady},
        {"type_text", R"({"text":"a"})", false, true, true, "Mirakey could not start typing."},
        {"press_key", R"({"key":"a"})", true, false, true, controlOff},
        {"press_key", R"({"key":"a"})", true, true, false, notReady},
        {"move_pointer", R"({"dx":1,"dy":1})", true, false, false, controlOff},
        {"move_pointer", R"({"dx":1,"dy":1})", true, true, false, notReady},
        {"scroll", R"({"amount":1})", true, true, false, notReady},
        {"click", "{}", true, false, true, controlOff},
        {"click_at", R"({"x":1,"y":1,"frame_id":"f"})", true, true, false, notReady},
        {"click_at", R"({"x":1,"y":1,"frame_id":"f"})", false, true, true, unknownFrame},
        {"release_all_inputs", "{}", false, false, false, "<success>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " read=" + std::to_string(c.read) + " control="
                     + std::to_string(c.control) + " ready=" + std::to_string(c.ready));
        preferences().setAutomationReadAccessEnabled(c.read);
        preferences().setAutomationControlEnabled(c.control);
        dongles->ready = c.ready;
        capture->calls.clear();
        Console::resetForTesting();
        EXPECT_EQ(errorOf(QString::fromLatin1(c.method), c.params), c.error);
        if (c.error == readOff || c.error == controlOff || c.error == notReady) {
            EXPECT_TRUE(capture->calls.isEmpty()) << capture->calls.join(';').toStdString();
            EXPECT_TRUE(Console::recentLogLines(15).isEmpty());
            EXPECT_TRUE(Metrics::formattedMetrics().isEmpty());
        }
    }
    EXPECT_EQ(dongles->calls, QStringList({"disconnect", "type a", "releaseAllInputs"}));
}

TEST_F(AutomationServiceTest, ShowsActivityWhileStatusWaitsAndClearsItAfter)
{
    std::vector<std::pair<bool, QString>> seen;
    QObject::connect(service.get(), &VidmiraAutomationService::isActiveChanged, [&] {
        seen.emplace_back(service->isActive(), service->activityDescription().value_or(QString()));
    });
    int pairChanges = 0;
    QObject observer;
    static_cast<AutomationActivitySource&>(*service).observeActivity(&observer, [&] { ++pairChanges; });
    TaskOutcome<AutomationStatus> outcome;
    auto running = tests::recordOutcome(service->status(), outcome);
    EXPECT_TRUE(service->isActive());
    EXPECT_EQ(service->activityDescription(), QStringLiteral("Reading status"));
    EXPECT_EQ(Metrics::formattedMetrics(), QStringList({QStringLiteral("[\U0001F916] ") + QStringLiteral("Automation:").leftJustified(30) + "Reading status"}));
    clock.advance(1.0);
    ASSERT_TRUE(outcome.finished);
    EXPECT_FALSE(service->isActive());
    EXPECT_FALSE(service->activityDescription());
    EXPECT_TRUE(Metrics::formattedMetrics().isEmpty());
    EXPECT_EQ(seen, (std::vector<std::pair<bool, QString>>{{true, "Reading status"}, {false, "Reading status"}}));
    EXPECT_EQ(pairChanges, 2);
    EXPECT_TRUE(Console::recentLogLines(15).last().endsWith("] Automation: Reading status"));
}

TEST_F(AutomationServiceTest, WithoutShowingActivityStillLogsAndSetsTheMetricsEntry)
{
    preferences().setAutomationShowsActivity(false);
    capture->deviceList = {captureDevice("sim-1", "Test Capture")};
    bool published = false;
    QObject::connect(service.get(), &VidmiraAutomationService::isActiveChanged, [&] { published = true; });
    TaskOutcome<AutomationStatus> outcome;
    auto running = tests::recordOutcome(service->status(), outcome);
    EXPECT_EQ(Metrics::formattedMetrics().size(), 1);
    clock.advance(1.0);
    ASSERT_TRUE(outcome.finished);
    EXPECT_FALSE(published);
    EXPECT_FALSE(service->activityDescription());
    EXPECT_TRUE(Metrics::formattedMetrics().isEmpty());
    EXPECT_TRUE(Console::recentLogLines(15).join('\n').contains("] Automation: Reading status"));
}

TEST_F(AutomationServiceTest, DiscoveryWaitsNineTenthsOfASecondForDevicesThatNeverCome)
{
    TaskOutcome<std::vector<AutomationCaptureDevice>> outcome;
    auto running = tests::recordOutcome(service->listCaptureDevices(), outcome);
    EXPECT_EQ(capture->calls, QStringList({"initializeDevices(0)"}));
    platform::VirtualClock::drainMainThread();
    EXPECT_EQ(capture->calls, QStringList({"initializeDevices(0)", "refresh(0,0)"}));
    clock.advance(0.89);
    EXPECT_FALSE(outcome.finished);
    clock.advance(0.02);
    ASSERT_TRUE(outcome.finished);
    EXPECT_TRUE(outcome.value->empty());
    EXPECT_EQ(capture->calls.size(), 2);
}

TEST_F(AutomationServiceTest, DiscoveryReturnsAtOnceWithADeviceInUse)
{
    capture->initialized = true;
    capture->deviceList = {captureDevice("sim-1", "Test Capture")};
    capture->active = capture->deviceList[0];
    TaskOutcome<AutomationStatus> outcome;
    auto running = tests::recordOutcome(service->status(), outcome);
    platform::VirtualClock::drainMainThread();
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(capture->calls, QStringList({"refreshActualCaptureModeStatus"}));
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(AutomationServiceTest, StatusPutsAFirstModeIntoUseSkippingARefusingDevice)
{
    capture->deviceList = {FakeAutomationCaptureEngine::makeDevice("empty", "No Modes", std::vector<FakeAutomationCaptureEngine::Mode>{}),
                           captureDevice("bad", "Refusing"), captureDevice("sim-1", "Test Capture")};
    capture->refusingDevices = {"bad"};
    capture->colorSummary = QStringLiteral("ITU-R BT.709 • ITU-R BT.709 • ITU-R BT.709 • Video");
    capture->actualMode = QStringLiteral("1920 × 1080 @ 59.94 FPS • MJPG");
    capture->mismatch = true;
    preferences().setAutomationControlEnabled(true);
    const QJsonObject status = resultOf("status");
    EXPECT_TRUE(capture->calls.contains("setActiveDevice(bad,1920x1080-59.940-1,1)"));
    EXPECT_TRUE(capture->calls.contains("setActiveDevice(sim-1,1920x1080-59.940-1,1)"));
    EXPECT_TRUE(Console::recentLogLines(15).join('\n').contains(
        "Automation could not select initial capture mode for Refusing: "));
    EXPECT_EQ(status, QJsonDocument::fromJson(R"({"appVersion":"0.1.0","cameraPermission":"authorized",
        "microphonePermission":"authorized","videoDeviceID":"sim-1","videoDeviceName":"Test Capture",
        "videoModeID":"1920x1080-59.940-1","sourceWidth":1920,"sourceHeight":1080,"sourceFPS":59.94,
        "actualCaptureMode":"1920 × 1080 @ 59.94 FPS • MJPG","modeMismatch":true,"colorMode":"Automatic",
        "colorMetadata":"ITU-R BT.709 • ITU-R BT.709 • ITU-R BT.709 • Video","audioEnabled":false,
        "recording":false,"mirakeyReady":false,"readAccessEnabled":true,"controlAccessEnabled":true})")
                          .object());
}

TEST_F(AutomationServiceTest, StatusNamesTheSelectedDongleOnlyWhileItIsListed)
{
    capture->initialized = true;
    dongles->dongleList = {{dongleA, "Mirakey 1A2B", "connected"}};
    struct Case {
        std::optional<QUuid> selected;
        QString friendly;
        QJsonValue name;
    };
    const std::vector<Case> cases = {
        {std::nullopt, "", QJsonValue::Undefined},
        {dongleA, "", "Mirakey 1A2B"},
        {dongleA, "Desk", "Desk"},
        {dongleB, "", QJsonValue::Undefined},
    };
    for (const auto& c : cases) {
        dongles->selected = c.selected;
        preferences().setMirakeyFriendlyName(c.friendly, dongleA);
        EXPECT_EQ(resultOf("status").value("mirakeyName"), c.name);
    }
}

TEST_F(AutomationServiceTest, PermissionsAsked)
{
    struct Case {
        std::optional<CaptureAuthorization> video;
        bool granted;
        QString log;
        QString text;
    };
    const std::vector<Case> cases = {
        {CaptureAuthorization::notDetermined, false,
         "Automation could not initialize capture because camera permission was denied.", "not_determined"},
        {CaptureAuthorization::denied, false,
         "Automation could not initialize capture because camera permission is not granted.", "denied"},
        {CaptureAuthorization::restricted, false,
         "Automation could not initialize capture because camera permission is not granted.", "restricted"},
        {std::nullopt, false, "Automation could not initialize capture because camera permission is in an unknown "
                              "state.", "unknown"},
    };
    for (const auto& c : cases) {
        Console::resetForTesting();
        capture->calls.clear();
        capture->videoAuthorization = c.video;
        capture->accessGranted = c.granted;
        EXPECT_EQ(resultOf("status").value("cameraPermission"), c.text);
        EXPECT_TRUE(Console::recentLogLines(15).join('\n').contains(c.log));
        EXPECT_FALSE(capture->calls.contains("initializeDevices(1)")) << "no discovery without permission";
    }
}

TEST_F(AutomationServiceTest, ListsDevicesWithTheirModesAndColourModes)
{
    capture->deviceList = {captureDevice("sim-1", "Test Capture"),
                           FakeAutomationCaptureEngine::makeDevice("sim-2", "Bare", std::nullopt)};
    const auto outcome = call("list_capture_devices");
    const QJsonArray list = outcome.value->toArray();
    ASSERT_EQ(list.size(), 2);
    const QJsonArray modes = list[0].toObject().value("modes").toArray();
    ASSERT_EQ(modes.size(), 3);
    EXPECT_EQ(modes[0].toObject().value("supportedColorModes"),
              QJsonArray({"Automatic", "Rec. 709 / sRGB", "Display P3", "Unknown"}));
    EXPECT_EQ(modes[1].toObject().value("supportedColorModes"), QJsonArray({"Automatic"}));
    EXPECT_EQ(list[1].toObject().value("modes"), QJsonArray());
    EXPECT_FALSE(capture->calls.join(';').contains("setActiveDevice")) << "listing puts no mode into use";
}

TEST_F(AutomationServiceTest, SelectsACaptureMode)
{
    capture->deviceList = {captureDevice("sim-1", "Test Capture"), captureDevice("sim-2", "Other")};
    struct Case {
        QByteArray params;
        QString answer;
    };
    const std::vector<Case> cases = {
        {R"({"device_id":"sim-1","mode_id":"1920x1080-59.940-1"})", "Selected Test Capture, 1920x1080 @ 59.94 FPS."},
        {R"({"device_id":"sim-1","mode_id":"1280x720-59.995-2"})", "Selected Test Capture, 1280x720 @ 60 FPS."},
        {R"({"device_id":"sim-2","mode_id":"640x480-60.000-3"})", "Selected Other, 640x480 @ 60 FPS."},
        {R"({"device_id":"SIM-1","mode_id":"640x480-60.000-3"})", "The requested capture device is not available."},
        {R"({"device_id":"sim-1","mode_id":"640x480-60.0-3"})",
         "The requested capture mode is not available on that device."},
        {R"({"device_id":"sim-1","mode_id":"nope"})", "The requested capture mode is not available on that device."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params.toStdString());
        const auto outcome = call("select_capture_mode", c.params);
        EXPECT_EQ(outcome.error ? *outcome.error : outcome.value->toObject().value("message").toString(), c.answer);
        EXPECT_FALSE(service->isActive());
    }
    capture->refusingDevices = {"sim-2"};
    EXPECT_EQ(errorOf("select_capture_mode", R"({"device_id":"sim-2","mode_id":"640x480-60.000-3"})"),
              CaptureEngineError::sessionRejected("sim-2").localizedDescription());
}

TEST_F(AutomationServiceTest, ListsConnectsAndDisconnectsDongles)
{
    preferences().setAutomationControlEnabled(true);
    dongles->dongleList = {{dongleA, "Mirakey 1A2B", "connecting"}, {dongleB, "Mirakey 0000", "disconnected"}};
    dongles->selected = dongleA;
    preferences().setMirakeyFriendlyName(QStringLiteral("  Desk \n"), dongleA);
    const QJsonArray list = call("list_mirakeys").value->toArray();
    EXPECT_EQ(list, QJsonDocument::fromJson(R"([
        {"id":"8F0C2C1E-6B0A-4C1D-9E2F-0123456789AB","name":"Desk","state":"connecting","selected":true},
        {"id":"00000000-6B0A-4C1D-9E2F-0123456789AB","name":"Mirakey 0000","state":"disconnected","selected":false}
    ])").array());

    struct Case {
        QByteArray params;
        QString answer;
    };
    const std::vector<Case> cases = {
        {R"({"dongle_id":"8f0c2c1e-6b0a-4c1d-9e2f-0123456789ab"})", "Connecting to Desk."},
        {R"({"dongle_id":"00000000-6B0A-4C1D-9E2F-0123456789AB"})", "Connecting to Mirakey 0000."},
        {R"({"dongle_id":"not a uuid"})", "The requested Mirakey is not available."},
        // Only the 36-character form with hyphens, in either letter case, names a dongle.
        {R"({"dongle_id":"{8F0C2C1E-6B0A-4C1D-9E2F-0123456789AB}"})", "The requested Mirakey is not available."},
        {R"({"dongle_id":"8F0C2C1E-6B0A-4C1D-9E2F-0123456789AB "})", "The requested Mirakey is not available."},
        {R"({"dongle_id":" 8F0C2C1E-6B0A-4C1D-9E2F-0123456789AB"})", "The requested Mirakey is not available."},
        {R"({"dongle_id":"8F0C2C1E6B0A4C1D9E2F0123456789AB"})", "The requested Mirakey is not available."},
        {R"({"dongle_id":"8F0C2C1E-6B0A-4C1D-9E2F-0123456789ABCD"})", "The requested Mirakey is not available."},
        {R"({"dongle_id":"8F0C2C1E-6B0A-4C1D-9E2F+0123456789AB"})", "The requested Mirakey is not available."},
        {R"({"dongle_id":"8F0C2C1E-6B0A-4C1D-9E2G-0123456789AB"})", "The requested Mirakey is not available."},
        {R"({"dongle_id":"urn:uuid:8F0C2C1E-6B0A-4C1D-9E2F-0123456789AB"})", "The requested Mirakey is not available."},
        {R"({"dongle_id":"8f0C2c1E-6b0A-4c1D-9e2F-0123456789aB"})", "Connecting to Desk."},
        {R"({"dongle_id":"11111111-6B0A-4C1D-9E2F-0123456789AB"})", "The requested Mirakey is not available."},
    };
    for (const auto& c : cases) {
        const auto outcome = call("connect_mirakey", c.params);
        EXPECT_EQ(outcome.error ? *outcome.error : outcome.value->toObject().value("message").toString(), c.answer);
    }
    EXPECT_EQ(resultOf("disconnect_mirakey").value("message"), "Disconnecting Mirakey.");
    EXPECT_EQ(dongles->calls, QStringList({"connect 8f0c2c1e-6b0a-4c1d-9e2f-0123456789ab",
                                           "connect 00000000-6b0a-4c1d-9e2f-0123456789ab",
                                           "connect 8f0c2c1e-6b0a-4c1d-9e2f-0123456789ab", "disconnect"}));
}

TEST_F(AutomationServiceTest, DiagnosticsAndEmptyPolls)
{
    capture->initialized = true;
    capture->active = captureDevice("sim-1", "Test Capture");
    Metrics::set("Capture", "FPS", "60", false);
    const QJsonObject diagnostics = resultOf("diagnostics");
    EXPECT_EQ(diagnostics.value("metrics"), QJsonArray({"[Capture] " + QStringLiteral("FPS:").leftJustified(30) + "60"}));
    EXPECT_EQ(diagnostics.value("captureSession"), "running=false");
    EXPECT_FALSE(diagnostics.contains("actualCaptureMode"));
    EXPECT_FALSE(service->isActive()) << "diagnostics shows no activity";
    EXPECT_EQ(resultOf("poll_text_stream"),
              (QJsonObject{{"active", false}, {"newText", ""}, {"newLineCount", 0}, {"totalLineCount", 0}}));
    EXPECT_EQ(call("poll_triggers").value, QJsonArray());
    EXPECT_EQ(resultOf("stop_text_stream").value("message"), "No text stream was running.");
}

TEST_F(AutomationServiceTest, PollTriggersHandsOutTheWatchersEventsOnceOldestFirst)
{
    PendingTriggers& queue = PendingTriggers::shared();
    queue.takeAll();
    const QDateTime at(QDate(2026, 3, 1), QTime(9, 30, 5, 700), Qt::UTC);
    queue.append({"a dialog", "It is open.", "Save?\nCancel", at});
    queue.append({"a dialog", "Again.", "Save?", at.addSecs(25)});
    EXPECT_EQ(call("poll_triggers").value,
              (QJsonArray{QJsonObject{{"condition", "a dialog"}, {"reason", "It is open."}, {"text", "Save?\nCancel"},
                                      {"firedAt", "2026-03-01T09:30:05Z"}},
                          QJsonObject{{"condition", "a dialog"}, {"reason", "Again."}, {"text", "Save?"},
                                      {"firedAt", "2026-03-01T09:30:30Z"}}}));
    EXPECT_EQ(call("poll_triggers").value, QJsonArray());

    queue.append({"c", "r", "t", at});
    preferences().setAutomationReadAccessEnabled(false);
    EXPECT_EQ(errorOf("poll_triggers"), "Automation read access is disabled in Vidmira Settings.");
    EXPECT_EQ(queue.events().size(), 1u) << "a refused poll takes nothing";
    queue.takeAll();
}

TEST_F(AutomationServiceTest, CapturesAReducedPNGUnderAStableIdentifier)
{
    showStill();
    capture->colorSummary = QStringLiteral("ITU_R_709_2 \u2022 ITU_R_709_2 \u2022 ITU_R_709_2 \u2022 Video range");

    const QJsonObject first = resultOf("capture_frame", R"({"max_width":1280})");
    QImage png;
    ASSERT_TRUE(png.loadFromData(QByteArray::fromBase64(first.value("png_base64").toString().toLatin1()), "PNG"));
    EXPECT_EQ(png.size(), QSize(1280, 720));
    EXPECT_EQ(QColor(png.pixel(640, 360)), QColor(20, 90, 200));
    EXPECT_EQ(first.value("width").toInteger(), 1280);
    EXPECT_EQ(first.value("source_width").toInteger(), 1920);
    EXPECT_EQ(first.value("color_metadata").toString(), *capture->colorSummary);
    EXPECT_EQ(first.value("id").toString().size(), 64);
    ASSERT_FALSE(capture->snapshotRequests.empty());
    EXPECT_TRUE(capture->snapshotRequests.back().applyingCaptureArea);
    EXPECT_EQ(capture->snapshotRequests.back().purpose, "automation frame capture");

    EXPECT_EQ(resultOf("capture_frame", R"({"max_width":1280})").value("id"), first.value("id"));
    EXPECT_NE(resultOf("capture_frame", R"({"max_width":1280,"apply_capture_area":false})").value("id"),
              first.value("id"));
    EXPECT_FALSE(service->isActive());
}

TEST_F(AutomationServiceTest, AnsweringAgainWithAnEncodedPngNeverGivesAStalePicture)
{
    showStill();
    const auto capture_ = [this](const QByteArray& params) {
        const QJsonObject frame = resultOf("capture_frame", params);
        QImage png;
        EXPECT_TRUE(png.loadFromData(QByteArray::fromBase64(frame.value("png_base64").toString().toLatin1()), "PNG"));
        return std::pair{frame, png};
    };
    const auto [first, firstPng] = capture_("{}");
    EXPECT_EQ(QColor(firstPng.pixel(5, 5)), QColor(20, 90, 200));
    const QJsonObject unchanged = capture_("{}").first;
    EXPECT_EQ(unchanged.value("id"), first.value("id"));
    EXPECT_EQ(unchanged.value("png_base64"), first.value("png_base64")) << "an unchanged screen gives the same PNG";

    // A change too small for the fingerprint: the identifier stays, the pixels do not.
    capture->snapshot->image = capture->snapshot->image.copy();
    capture->snapshot->image.setPixel(5, 5, qRgb(200, 90, 20));
    const auto [changed, changedPng] = capture_("{}");
    EXPECT_EQ(changed.value("id"), first.value("id"));
    EXPECT_EQ(QColor(changedPng.pixel(5, 5)), QColor(200, 90, 20));

    // The same pixels at another scale, and back.
    capture->snapshot->image.fill(QColor(90, 200, 20));
    const auto [reduced, reducedPng] = capture_(R"({"max_width":640})");
    EXPECT_EQ(reducedPng.size(), QSize(640, 360));
    EXPECT_EQ(QColor(reducedPng.pixel(5, 5)), QColor(90, 200, 20));
    const auto [whole, wholePng] = capture_("{}");
    EXPECT_EQ(wholePng.size(), QSize(1920, 1080));
    EXPECT_EQ(QColor(wholePng.pixel(5, 5)), QColor(90, 200, 20));
}

TEST_F(AutomationServiceTest, CaptureWaitsSixSecondsForAFirstFrameThenAnswersNoFrame)
{
    preferences().setAutomationReadAccessEnabled(true);
    capture->initialized = true;
    capture->deviceList = {captureDevice("sim-1", "Test Capture")};
    capture->active = capture->deviceList[0];
    const double start = clock.uptime();
    EXPECT_EQ(errorOf("capture_frame"), "No capture frame is available.");
    EXPECT_NEAR(clock.uptime() - start, VidmiraAutomationService::firstFrameWaitTimeout, 0.11);
    EXPECT_FALSE(service->isActive());
}

TEST_F(AutomationServiceTest, PressesKeysMovesAndScrollsThroughTheDongle)
{
    preferences().setAutomationControlEnabled(true);
    dongles->ready = true;
    struct Case {
        const char* method;
        QByteArray params;
        QString answer;
        QStringList sent;
    };
    const std::vector<Case> cases = {
        {"press_key", R"({"key":"Page_Up","modifiers":["ctrl","Shift"]})", "Pressed Page_Up.", {"key 4b 03"}},
        {"press_key", R"({"key":"q"})", "Pressed q.", {"key 14 00"}},
        {"press_key", R"({"key":"pageup","modifiers":["hyper"]})", "Unsupported key name: pageup.", {}},
        {"press_key", R"({"key":"a","modifiers":["hyper"]})", "Unsupported modifier: hyper.", {}},
        {"move_pointer", R"({"dx":-5,"dy":12})", "Moved pointer by -5, 12.", {"mouse -5 12 0"}},
        {"move_pointer", R"({"dx":5000000000,"dy":-40000})", "Moved pointer by 5000000000, -40000.",
         {"mouse 32767 -32768 0"}},
        {"scroll", R"({"amount":-3})", "Scrolled by -3.", {"mouse 0 0 -3"}},
    };
    for (const auto& c : cases) {
        dongles->calls.clear();
        const auto outcome = call(c.method, c.params);
        const QString answer = outcome.error ? *outcome.error : outcome.value->toObject().value("message").toString();
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(dongles->calls, c.sent) << c.params.toStdString();
        EXPECT_FALSE(service->isActive());
    }

    dongles->ready = false;
    dongles->calls.clear();
    for (const char* method : {"press_key", "move_pointer", "scroll"})
        EXPECT_EQ(errorOf(method, R"({"key":"a","dx":1,"dy":1,"amount":1})"), "Mirakey is not connected and ready.");
    EXPECT_TRUE(dongles->calls.isEmpty());
}

TEST_F(AutomationServiceTest, WaitsForAMeaningfulChangeWithinItsBoundedTimeLimit)
{
    showStill();
    const QString reference = resultOf("capture_frame", R"({"max_width":1280})").value("id").toString();
    const QByteArray waitOn = "{\"frame_id\":\"" + reference.toLatin1() + "\"";
    const QString timedOut = "Timed out waiting for the remote display to change.";
    struct Case {
        const char* name;
        QByteArray params;
        std::function<void()> change;
        QString answer; // empty: a frame, "<same>": the reference frame again
        double seconds;
    };
    const std::vector<Case> cases = {
        {"unchanged", R"(,"timeout":1})", [] {}, timedOut, 1.05},
        {"timeout 0 is one pass and one pause", R"(,"timeout":0})", [] {}, timedOut, 0.15},
        {"timeout 600 is 60 s", R"(,"timeout":600})", [] {}, timedOut, 60.0},
        {"two percent changed", R"(,"timeout":1})", [this] { changeSamples(0.02); }, {}, 0},
        {"one percent changed", R"(,"timeout":1})", [this] { changeSamples(0.01); }, timedOut, 1.05},
        {"too small a step", R"(,"timeout":1})", [this] { changeSamples(1.0, 15); }, timedOut, 1.05},
        {"threshold 5 is 1", R"(,"timeout":1,"minimum_difference":5})", [this] { changeSamples(0.99); }, timedOut, 1.05},
        {"threshold 1, all changed", R"(,"timeout":1,"minimum_difference":1})", [this] { changeSamples(1.0); }, {}, 0},
        {"threshold -3 is 0", R"(,"timeout":1,"minimum_difference":-3})", [] {}, "<same>", 0},
        {"new source size", R"(,"timeout":1})", [this] { capture->snapshot->sourceSize = {1920, 1200}; }, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FrameSnapshot before = *capture->snapshot;
        c.change();
        const double start = clock.uptime();
        const auto outcome = call("wait_for_change", waitOn + c.params);
        if (c.answer.isEmpty() || c.answer == "<same>") {
            ASSERT_FALSE(outcome.error) << outcome.error->toStdString();
            const QString id = outcome.value->toObject().value("id").toString();
            EXPECT_EQ(id == reference, c.answer == "<same>");
            EXPECT_EQ(outcome.value->toObject().value("width").toInteger(), 1280); // the reference's limits
            EXPECT_NEAR(clock.uptime() - start, 0, 0.051);
        } else {
            EXPECT_EQ(message(outcome), c.answer);
            EXPECT_NEAR(clock.uptime() - start, c.seconds, 0.16);
        }
        EXPECT_FALSE(service->isActive());
        *capture->snapshot = before;
    }
    EXPECT_EQ(errorOf("wait_for_change", R"({"frame_id":"0000"})"),
              "The referenced frame is no longer in Vidmira's recent frame cache. Capture a new frame first.");
}

TEST_F(AutomationServiceTest, ClicksACapturedPixelThroughTheCornerAndRefusesAStaleFrame)
{
    showStill();
    preferences().setAutomationControlEnabled(true);
    dongles->ready = true;
    const QString frame = resultOf("capture_frame", R"({"max_width":1280})").value("id").toString();
    const auto clickAt = [&](int x, int y, const char* button = "left") {
        dongles->calls.clear();
        return call("click_at", QStringLiteral(R"({"x":%1,"y":%2,"frame_id":"%3","button":"%4"})")
                                    .arg(x).arg(y).arg(frame, QString::fromLatin1(button)).toLatin1());
    };

    const double start = clock.uptime();
    EXPECT_EQ(message(clickAt(101, 200, "Right")),
              "Clicked captured pixel 101, 200. Verify the next frame because Mirakey uses relative pointer motion.");
    // 101 × 1.5 = 151.5 rounds away from zero.
    EXPECT_EQ(dongles->calls, QStringList({"mouse -16384 -16384 0", "mouse 152 300 0", "click 2"}));
    EXPECT_NEAR(clock.uptime() - start, 0.22, 0.051);

    EXPECT_EQ(message(clickAt(100, 100, "back")), "Unsupported mouse button: back.");
    EXPECT_EQ(dongles->calls, QStringList({"mouse -16384 -16384 0", "mouse 150 150 0"})); // moved, not clicked
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{1280, 0}, {0, 720}, {-1, 5}}) {
        EXPECT_EQ(message(clickAt(x, y)), "The requested point is outside the referenced frame.");
        EXPECT_TRUE(dongles->calls.isEmpty());
    }

    dongles->calls.clear();
    EXPECT_EQ(message(call("click", QStringLiteral(R"({"frame_id":"%1"})").arg(frame).toLatin1())),
              "Clicked left mouse button.");
    EXPECT_EQ(dongles->calls, QStringList({"click 1"}));

    changeSamples(1.0 / 2304, 1);  // a single sample, a single step
    const QString stale = "The remote display changed after the referenced frame was captured. Capture a new frame "
                          "before clicking.";
    EXPECT_EQ(message(clickAt(1, 1)), stale);
    dongles->calls.clear();
    EXPECT_EQ(message(call("click", QStringLiteral(R"({"frame_id":"%1"})").arg(frame).toLatin1())), stale);
    EXPECT_TRUE(dongles->calls.isEmpty());
    EXPECT_FALSE(service->isActive());
}

TEST_F(AutomationServiceTest, TheFrameCacheHoldsTheTwelveNewestFrames)
{
    showStill();
    preferences().setAutomationControlEnabled(true);
    dongles->ready = true;
    // Each width limit makes a frame of its own.
    QStringList frames;
    for (int width = 101; width <= 113; ++width)
        frames << resultOf("capture_frame", QStringLiteral(R"({"max_width":%1})").arg(width).toLatin1())
                      .value("id")
                      .toString();
    ASSERT_EQ(QSet<QString>(frames.begin(), frames.end()).size(), 13);
    const auto clickAt = [&](const QString& frame) {
        return message(call("click_at", QStringLiteral(R"({"x":0,"y":0,"frame_id":"%1"})").arg(frame).toLatin1()));
    };
    const QString clicked =
        "Clicked captured pixel 0, 0. Verify the next frame because Mirakey uses relative pointer motion.";
    EXPECT_EQ(clickAt(frames[0]),
              "The referenced frame is no longer in Vidmira's recent frame cache. Capture a new frame first.");
    EXPECT_EQ(clickAt(frames[1]), clicked) << "the oldest of the twelve newest";
    EXPECT_EQ(clickAt(frames[12]), clicked);
}

TEST_F(AutomationServiceTest, TypesAndTellsATruncatedFromAnInterruptedRun)
{
    using Result = AutomationDongleControl::TypingResult;
    preferences().setAutomationControlEnabled(true);
    dongles->ready = true;
    struct Case {
        std::optional<Result> run;
        QString answer;
    };
    const std::vector<Case> cases = {
        {Result{3, false, false}, "Typed 3 characters."},
        {Result{1, false, false}, "Typed 1 character."},
        {Result{0, false, false}, "Typed 0 characters."},
        {Result{1048576, true, false}, "Typed 1048576 characters (input truncated)."},
        {Result{2, false, true}, "Mirakey stopped typing after 2 characters because the dongle went away."},
        {Result{1, true, true}, "Mirakey stopped typing after 1 character because the dongle went away."},
        {std::nullopt, "Mirakey could not start typing."},
    };
    for (const auto& c : cases) {
        dongles->typing = c.run;
        dongles->calls.clear();
        EXPECT_EQ(message(call("type_text", R"({"text":"Hi!"})")), c.answer);
        EXPECT_EQ(dongles->calls, QStringList({"type Hi!"}));
        EXPECT_FALSE(service->isActive());
    }
}

TEST_F(AutomationServiceTest, RecognizesTheCurrentFrameUnderTheIdentifierOfAFullSizeCapture)
{
    showStill();
    capture->reader = [](const QImage& image) {
        return image.size() == QSize(1920, 1080) ? QStringLiteral("Login\n  Password  ") : QString();
    };
    const QJsonObject recognized = resultOf("recognize_text");
    EXPECT_EQ(recognized.value("text"), "Login\n  Password  ");
    EXPECT_EQ(capture->snapshotRequests.back().purpose, "automation OCR");
    EXPECT_TRUE(capture->snapshotRequests.back().applyingCaptureArea);
    EXPECT_EQ(recognized.value("frameID"), resultOf("capture_frame").value("id"));
    EXPECT_NE(resultOf("recognize_text", R"({"apply_capture_area":false})").value("frameID"),
              recognized.value("frameID"));

    // Its identifier is a cached frame: its pixels can be clicked at full size.
    preferences().setAutomationControlEnabled(true);
    dongles->ready = true;
    EXPECT_EQ(message(call("click_at", "{\"x\":10,\"y\":20,\"frame_id\":\""
                                           + recognized.value("frameID").toString().toLatin1() + "\"}")).left(23),
              "Clicked captured pixel ");
    EXPECT_EQ(dongles->calls.mid(1, 1), QStringList({"mouse 10 20 0"}));

    capture->reader = [](const QImage&) { return QString(); };
    EXPECT_EQ(resultOf("recognize_text").value("text"), "") << "a screen without text";
    EXPECT_FALSE(service->isActive());
}

TEST_F(AutomationServiceTest, RecognitionThatNeverAnswersEndsWithATimeOut)
{
    showStill();
    capture->recognitionHangs = true;
    for (const auto& [method, params] : std::vector<std::pair<QString, QByteArray>>{
             {"recognize_text", "{}"}, {"start_text_logging", R"({"duration":5})"}}) {
        SCOPED_TRACE(method.toStdString());
        const double start = clock.uptime();
        EXPECT_EQ(message(call(method, params, 200)), "Timed out waiting for text recognition.");
        EXPECT_NEAR(clock.uptime() - start, VidmiraAutomationService::textRecognitionTimeout, 0.11);
        EXPECT_FALSE(service->isActive());
        // Given up, so cancelled: it leaves the recognition queue at once.
        ASSERT_FALSE(capture->requests.empty());
        EXPECT_TRUE(capture->requests.back()->isCancelled());
    }
}

TEST_F(AutomationServiceTest, LogsEachDistinctLineOnceInItsFirstForm)
{
    showStill();
    // What the screen shows, by the number of recognitions so far.
    const std::vector<QString> screens = {"Build  Started\n\n   \nstep 1", "build started\nstep 2\nStep 1",
                                          "BUILD STARTED\nstep 3"};
    // The picture moves on before each pass, so every pass recognises.
    const auto moving = std::make_shared<int>(0);
    capture->reader = [&, moving](const QImage&) {
        changeSamples(1.0, 20 * (++*moving % 2));
        return screens[std::min<std::size_t>(std::size_t(*moving - 1), screens.size() - 1)];
    };
    const QJsonObject logged = resultOf("start_text_logging", R"({"duration":5})");
    EXPECT_EQ(logged.value("text"), "Build  Started\nstep 1\nstep 2\nstep 3");
    EXPECT_EQ(logged.value("lineCount"), 4);
    EXPECT_NEAR(logged.value("durationSeconds").toDouble(), 5.0, 0.06);
    EXPECT_EQ(capture->snapshotRequests.back().purpose, "automation timed text logging");
    EXPECT_TRUE(Console::recentLogLines(15).join('\n').contains("] Automation: Logging text for 5 seconds"));
    EXPECT_FALSE(service->isActive());
}

TEST_F(AutomationServiceTest, LoggingBoundsItsDurationAndRecognisesAStillScreenEveryTenSeconds)
{
    showStill();
    capture->reader = [](const QImage&) { return QStringLiteral("Ready"); };
    struct Case {
        double duration;
        double runs;
        QString activity;
        int recognitions;
    };
    const std::vector<Case> cases = {
        {0.1, 0.5, "Logging text for 0.50 seconds", 1},
        {2.5, 2.5, "Logging text for 2.50 seconds", 1},
        {30, 30, "Logging text for 30 seconds", 3},
        {1000, 300, "Logging text for 300 seconds", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.duration);
        Console::resetForTesting();
        capture->recognitions = 0;
        const auto outcome = call("start_text_logging",
                                  "{\"duration\":" + QByteArray::number(c.duration) + "}", c.runs + 5);
        ASSERT_FALSE(outcome.error) << outcome.error->toStdString();
        const QJsonObject logged = outcome.value->toObject();
        EXPECT_EQ(logged.value("text"), "Ready");
        EXPECT_EQ(logged.value("lineCount"), 1);
        EXPECT_NEAR(logged.value("durationSeconds").toDouble(), c.runs, 0.06);
        EXPECT_TRUE(Console::recentLogLines(15).join('\n').contains("] Automation: " + c.activity));
        if (c.recognitions > 0) {
            EXPECT_GE(capture->recognitions, c.recognitions);
        }
        EXPECT_LE(capture->recognitions, c.runs / 10 + 1);
    }
}

TEST_F(AutomationServiceTest, LoggingWithoutFramesOrReadAccessFails)
{
    preferences().setAutomationReadAccessEnabled(true);
    capture->initialized = true;
    capture->deviceList = {captureDevice("sim-1", "Test Capture")};
    capture->active = capture->deviceList[0];
    const double start = clock.uptime();
    EXPECT_EQ(errorOf("start_text_logging", R"({"duration":3})"), "No capture frame is available.");
    EXPECT_NEAR(clock.uptime() - start, 3.0, 0.11) << "only after the whole duration";

    showStill();
    capture->reader = [this](const QImage&) {
        preferences().setAutomationReadAccessEnabled(false);
        return QStringLiteral("seen");
    };
    EXPECT_EQ(errorOf("start_text_logging", R"({"duration":10})"),
              "Automation read access is disabled in Vidmira Settings.");
    EXPECT_FALSE(service->isActive());

    preferences().setAutomationReadAccessEnabled(true);
    TaskOutcome<AutomationTextLogResult> notANumber;
    auto running = tests::recordOutcome(service->startTextLogging(std::nan(""), true), notANumber);
    platform::VirtualClock::drainMainThread();
    ASSERT_TRUE(notANumber.finished);
    EXPECT_EQ(notANumber.error, "Invalid number parameter: duration.");
}

TEST_F(AutomationServiceTest, WritesDurationsInWholeSecondsOrTwoDecimals)
{
    const std::vector<std::pair<double, QString>> cases = {
        {10, "10 seconds"},     {2.5, "2.50 seconds"},   {9.996, "10 seconds"},     {1, "1 seconds"},
        {0.5, "0.50 seconds"},  {300, "300 seconds"},    {59.98, "59.98 seconds"}, {59.994, "60 seconds"},
        {0.005, "0 seconds"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(VidmiraAutomationService::formattedDuration(seconds), text) << seconds;
}

TEST_F(AutomationServiceTest, RecordsForTheBoundedDurationAndReportsTheMeasuredLength)
{
    showStill();
    capture->recordingOutcome = RecordingOutcome{RecordingFileResult{"/home/u/Downloads/Video_1.mov", 2.04}, {}};
    struct Case {
        QByteArray duration;
        QString recorded;
        QString activity;
    };
    const std::vector<Case> cases = {
        {"0", "record 0.5", "Recording video for 0.50 seconds"},
        {"-4", "record 0.5", "Recording video for 0.50 seconds"},
        {"2.5", "record 2.5", "Recording video for 2.50 seconds"},
        {"300", "record 300", "Recording video for 300 seconds"},
        {"1000", "record 300", "Recording video for 300 seconds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.duration.toStdString());
        capture->calls.clear();
        Console::resetForTesting();
        const auto outcome = call("start_video_capture", "{\"duration\":" + c.duration + "}", 400);
        ASSERT_FALSE(outcome.error) << outcome.error->toStdString();
        EXPECT_EQ(outcome.value->toObject(),
                  QJsonDocument::fromJson(R"({"success":true,"filePath":"/home/u/Downloads/Video_1.mov",
                      "durationSeconds":2.04,"message":"Recorded full-frame video for 2.04 seconds."})")
                      .object());
        EXPECT_EQ(capture->calls.filter("record"), QStringList({c.recorded}));
        EXPECT_TRUE(Console::recentLogLines(15).join('\n').contains("] Automation: " + c.activity));
        EXPECT_FALSE(capture->snapshotRequests.back().applyingCaptureArea) << "always the full frame";
        EXPECT_FALSE(service->isActive());
    }
}

TEST_F(AutomationServiceTest, RecordingRefusalsAndFailures)
{
    const QString invalid = "Invalid number parameter: duration.";
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QByteArray params;
        QString error;
        double seconds; // how long the request took
        bool activity;  // whether it showed its activity
    };
    const std::vector<Case> cases = {
        {"already recording", [this] { capture->refuseRecording = true; }, R"({"duration":2})",
         "Video recording is already active.", 0, true},
        {"the engine's error",
         [this] {
             capture->recordingOutcome = RecordingOutcome{{}, CaptureEngineError::recordingInProgress()};
         },
         R"({"duration":2})", CaptureEngineError::recordingInProgress().localizedDescription(), 2, true},
        {"never finishes", [this] { capture->recordingOutcome.reset(); }, R"({"duration":2})",
         "Timed out waiting for the video recording to finish.", 2 + VidmiraAutomationService::recordingFinishTimeout,
         true},
        {"no frame", [this] { capture->snapshot.reset(); }, R"({"duration":2})", "No capture frame is available.",
         VidmiraAutomationService::firstFrameWaitTimeout, false},
    };
    QStringList stops;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        showStill();
        capture->refuseRecording = false;
        capture->recordingOutcome = RecordingOutcome{RecordingFileResult{"/tmp/m.mov", 2}, {}};
        capture->calls.clear();
        Console::resetForTesting();
        c.arrange();
        const double start = clock.uptime();
        EXPECT_EQ(errorOf("start_video_capture", c.params), c.error);
        EXPECT_NEAR(clock.uptime() - start, c.seconds, 0.11);
        stops << capture->calls.filter("stopRecording");
        EXPECT_EQ(Console::recentLogLines(15).join('\n').contains("Automation: Recording video"), c.activity);
        EXPECT_FALSE(service->isActive());
        EXPECT_TRUE(Metrics::formattedMetrics().isEmpty());
    }
    EXPECT_EQ(stops, QStringList({"stopRecording"})) << "only the timed-out one is stopped";

    // No number has no bound to be brought into; the infinities are brought into theirs
    // (a session-bus caller can send them).
    const double infinity = std::numeric_limits<double>::infinity();
    const std::vector<std::pair<double, std::optional<QString>>> unusual = {
        {std::nan(""), std::nullopt}, {infinity, "record 300"}, {-infinity, "record 0.5"}};
    for (const auto& [duration, recorded] : unusual) {
        showStill();
        capture->refuseRecording = false;
        capture->recordingOutcome = RecordingOutcome{RecordingFileResult{"/tmp/m.mov", 2}, {}};
        capture->calls.clear();
        TaskOutcome<AutomationRecordingResult> outcome;
        auto running = tests::recordOutcome(service->startVideoCapture(duration), outcome);
        clock.advance(400);
        platform::VirtualClock::drainMainThread();
        ASSERT_TRUE(outcome.finished) << duration;
        if (recorded) {
            EXPECT_FALSE(outcome.error) << duration << " " << outcome.error.value_or("").toStdString();
            EXPECT_EQ(capture->calls.filter("record"), QStringList({*recorded}));
        } else {
            EXPECT_EQ(outcome.error, invalid);
            EXPECT_TRUE(capture->calls.filter("record").isEmpty());
        }
    }
}
