#include "capture/CaptureModeText.h"
#include "tests/support/CaptureScenario.h"

using namespace vidmira;
using namespace vidmira::platform;
using namespace vidmira::platform::simulated;
using vidmira::testing::CaptureScenario;

namespace {

QStringList labels(const CaptureModeList& modes)
{
    QStringList out;
    for (const auto& mode : modes)
        out << label(mode);
    return out;
}

} // namespace

class DeviceCatalogue : public CaptureScenario {};

TEST_F(DeviceCatalogue, StartsWithOneDeviceAndPutsItsBestModeIntoUse)
{
    system->addDevice(spec("sim-1", "Sim Capture", usualFormats()));
    controller = std::make_unique<DeviceObj>(system, AppPreferences::shared());
    EXPECT_FALSE(controller->mainWindowReady());
    controller->initializeDevices(true);
    settle();

    const auto log = takeLog();
    EXPECT_TRUE(containsInOrder(log, {
        "📡 Initializing devices...",
        "📸 Found 1 Video Devices:",
        "- localizedName - uniqueID - transportType - manufacturer - modelID",
        "- Sim Capture - sim-1 - usb  - Vidmira Test - SIM:0001",
        "   • 2 hardware capture format(s)",
        "Rebuilt devicesDictionary with 1 devices.",
        "✅ Selected Device: Sim Capture, ✅ Active Format: 640x360",
        "✅ Video output added for live preview.",
        "✅ Capture session started.",
    })) << log.join('\n').toStdString();

    EXPECT_TRUE(controller->mainWindowReady());
    ASSERT_TRUE(controller->activeDevice());
    EXPECT_EQ(controller->activeDevice()->uniqueID(), "sim-1");
    EXPECT_DOUBLE_EQ(controller->activeFrameRate(), 30);
    EXPECT_DOUBLE_EQ(controller->currentSourceFPS(), 30);
    EXPECT_DOUBLE_EQ(controller->sourceFPSSnapshot(), 30);
    EXPECT_EQ(labels(controller->devicesDictionary().at(controller->activeDevice())),
              (QStringList{"640x360 @ 30fps • MJPG", "320x180 @ 60fps • YUYV", "320x180 @ 30fps • YUYV"}));

    EXPECT_EQ(metric("⏱️", "Source FPS"), "30.00");
    EXPECT_EQ(metric("🎥", "Capture Device"), "Sim Capture");
    EXPECT_EQ(metric("🎥", "Model"), "SIM:0001");
    EXPECT_EQ(metric("🎥", "Manufacturer"), "Vidmira Test");
    EXPECT_EQ(metric("🎦", "Device Format"), "640x360");
    EXPECT_EQ(metric("🎦", "Transport Type"), "usb");
    EXPECT_EQ(metric("🎦", "Pixel Format"), "MJPG");

    EXPECT_EQ(defaults().stringValue("selectedVideoDeviceID"), "sim-1");
    EXPECT_EQ(defaults().integerValue("selectedVideoWidth"), 640);
    EXPECT_EQ(defaults().integerValue("selectedVideoHeight"), 360);
    EXPECT_EQ(defaults().integerValue("selectedVideoPixelFormat"), pixelformat::mjpg);
    EXPECT_DOUBLE_EQ(defaults().doubleValue("selectedVideoFrameRate"), 30);
    ASSERT_TRUE(AppPreferences::shared().preferredVideoMode("sim-1"));
    EXPECT_EQ(AppPreferences::shared().preferredVideoMode("sim-1")->width, 640);

    run(1.0);
    ASSERT_TRUE(controller->latestCapturedFrame());
    EXPECT_EQ(controller->latestCapturedFrame()->width(), 640);
    EXPECT_EQ(controller->latestCapturedFrame()->pixelFormat(), pixelformat::bgra);
}

TEST_F(DeviceCatalogue, ASecondInitialisationOnlyLogs)
{
    system->addDevice(spec("sim-1", "Sim Capture", usualFormats()));
    start();
    takeLog();
    int completions = 0;
    controller->initializeDevices(true, [&] { ++completions; });
    controller->initializeDevices(true);
    settle();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(takeLog(), QStringList({"🛑 Skipping device initialization: already initialized.",
                                      "🛑 Skipping device initialization: already initialized."}));
}

TEST_F(DeviceCatalogue, FiltersAggregatesDuplicatesAndDevicesWithoutModes)
{
    auto first = system->addDevice(spec("sim-1", "Sim Capture", usualFormats()));
    system->listAgain(first);
    system->addDevice(spec("agg", "CADefaultDeviceAggregate-1", usualFormats()));
    auto rangeless = spec("bare", "Bare", {format(640, 480, pixelformat::yuyv, {})});
    system->addDevice(rangeless);
    start(false);

    const auto log = takeLog();
    EXPECT_TRUE(log.contains("🛑 Skipping aggregate V4L2 device: CADefaultDeviceAggregate-1"));
    EXPECT_TRUE(log.contains("📸 Found 2 Video Devices:"));
    EXPECT_TRUE(log.contains("Device Bare (bare) has no valid formats. Removing."));
    EXPECT_TRUE(log.contains("Rebuilt devicesDictionary with 1 devices."));
    ASSERT_EQ(controller->devices().size(), 1u);
    EXPECT_EQ(controller->devices().front(), first);
    EXPECT_FALSE(controller->activeDevice()); // no automatic selection asked for
    EXPECT_FALSE(controller->mainWindowReady());
}

TEST_F(DeviceCatalogue, ChoosesTheRememberedDeviceAndMode)
{
    system->addDevice(spec("sim-1", "First", usualFormats()));
    system->addDevice(spec("sim-2", "Second", usualFormats()));
    struct Case {
        const char* name;
        std::optional<PreferredVideoMode> saved;
        std::optional<std::tuple<qint64, qint64, qint64, double>> lastUsed;
        int width;
        double rate;
    };
    const Case cases[] = {
        {"best mode without memory", {}, {}, 640, 30},
        {"saved preferred mode", PreferredVideoMode{"sim-2", "Second", 320, 180, pixelformat::yuyv, 55}, {}, 320, 60},
        {"last used defaults", {}, std::tuple{qint64(320), qint64(180), qint64(pixelformat::yuyv), 31.0}, 320, 30},
        {"zero width disables last used", {}, std::tuple{qint64(0), qint64(180), qint64(pixelformat::yuyv), 31.0}, 640, 30},
        {"oversized width matches nothing", {}, std::tuple{qint64(1) << 40, qint64(180), qint64(pixelformat::yuyv), 31.0}, 640, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controller.reset();
        AppPreferences::installSharedForTesting(makeMemoryPreferencesStore());
        defaults().setString("selectedVideoDeviceID", "sim-2");
        if (c.saved)
            AppPreferences::shared().setPreferredVideoMode(*c.saved);
        if (c.lastUsed) {
            const auto [w, h, code, rate] = *c.lastUsed;
            defaults().setInteger("selectedVideoWidth", w);
            defaults().setInteger("selectedVideoHeight", h);
            defaults().setInteger("selectedVideoPixelFormat", code);
            defaults().setDouble("selectedVideoFrameRate", rate);
        }
        start();
        ASSERT_TRUE(controller->activeDevice());
        EXPECT_EQ(controller->activeDevice()->uniqueID(), "sim-2");
        EXPECT_EQ(controller->activeFormat()->width(), c.width);
        EXPECT_DOUBLE_EQ(controller->activeFrameRate(), c.rate);
        takeLog();
    }
}

TEST_F(DeviceCatalogue, TheBestModeSwitchReconciles)
{
    system->addDevice(spec("sim-1", "Sim Capture", usualFormats()));
    AppPreferences::shared().setPreferredVideoMode({"sim-1", "Sim Capture", 320, 180, pixelformat::yuyv, 60});
    start();
    ASSERT_EQ(controller->activeFormat()->width(), 320);

    controller->setAlwaysUseBestVideoMode(true);
    settle();
    EXPECT_TRUE(AppPreferences::shared().alwaysUseBestVideoMode());
    EXPECT_EQ(controller->activeFormat()->width(), 640);
    // The best mode is not remembered as the device's choice.
    EXPECT_EQ(AppPreferences::shared().preferredVideoMode("sim-1")->width, 320);
    EXPECT_EQ(controller->preferredVideoSelection(controller->activeDevice())->width, 640);
    EXPECT_EQ(controller->savedPreferredSelection(controller->activeDevice())->width, 320);

    controller->setAlwaysUseBestVideoMode(false);
    settle();
    EXPECT_EQ(controller->activeFormat()->width(), 320);
    EXPECT_DOUBLE_EQ(controller->activeFrameRate(), 60);
}

TEST_F(DeviceCatalogue, TheBestModeSwitchIsTheStoredSetting)
{
    system->addDevice(spec("sim-1", "Sim Capture", usualFormats()));
    AppPreferences::shared().setPreferredVideoMode({"sim-1", "Sim Capture", 320, 180, pixelformat::yuyv, 60});
    start();
    int changes = 0;
    QObject::connect(controller.get(), &DeviceObj::alwaysUseBestVideoModeChanged, [&] { ++changes; });

    // Set in the settings, the switch is the controller's too: one value, one signal, and
    // the controller's choices follow it.
    AppPreferences::shared().setAlwaysUseBestVideoMode(true);
    EXPECT_TRUE(controller->alwaysUseBestVideoMode());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(controller->preferredVideoSelection(controller->activeDevice())->width, 640);

    // Assigned the value it has, the controller still announces it, once.
    controller->setAlwaysUseBestVideoMode(true);
    EXPECT_EQ(changes, 2);
}

TEST_F(DeviceCatalogue, ApplyingAPreferredModeTurnsTheBestModeSwitchOff)
{
    system->addDevice(spec("sim-1", "Sim Capture", usualFormats()));
    AppPreferences::shared().setAlwaysUseBestVideoMode(true);
    AppPreferences::shared().setPreferredVideoMode({"sim-1", "Sim Capture", 320, 180, pixelformat::yuyv, 30});
    start();
    ASSERT_EQ(controller->activeFormat()->width(), 640);
    // A reconcile that takes the best mode leaves the remembered mode alone.
    EXPECT_EQ(AppPreferences::shared().preferredVideoMode("sim-1")->width, 320);

    controller->applyPreferredVideoMode("missing");
    controller->applyPreferredVideoMode("sim-1");
    settle();
    EXPECT_FALSE(controller->alwaysUseBestVideoMode());
    EXPECT_FALSE(AppPreferences::shared().alwaysUseBestVideoMode());
    EXPECT_EQ(controller->activeFormat()->width(), 320);
    EXPECT_DOUBLE_EQ(controller->activeFrameRate(), 30);
    EXPECT_TRUE(takeLog().contains("Cannot apply preferred mode: device missing is not connected."));
}

TEST_F(DeviceCatalogue, FormatMenuListsTopRatesUnlessAllAreWanted)
{
    system->addDevice(spec("sim-1", "Sim Capture", {format(640, 360, pixelformat::yuyv, {rateRange(24, 60)})}));
    start();
    const auto device = controller->activeDevice();
    EXPECT_EQ(labels(controller->inputMenuSelections(device)), QStringList{"640x360 @ 60fps • YUYV"});
    controller->setShowAllVideoFrameRates(true);
    EXPECT_EQ(controller->inputMenuSelections(device).size(), 6u); // 60, 50, 48, 30, 25, 24
    EXPECT_TRUE(AppPreferences::shared().showAllVideoFrameRates());
    EXPECT_EQ(controller->bestVideoSelection(device)->frameRate, 60);
    EXPECT_TRUE(controller->isVideoDeviceAvailable("sim-1"));
    EXPECT_FALSE(controller->isVideoDeviceAvailable("sim-2"));
}

TEST_F(DeviceCatalogue, FormatsThatArriveLateArePolledFor)
{
    auto device = system->addDevice(spec("late", "Late Capture", {}));
    device->setFormatsAfter(6.0, usualFormats());
    start();
    EXPECT_TRUE(takeLog().contains("Device Late Capture (late) has no valid formats. Removing."));
    EXPECT_FALSE(controller->activeDevice());

    run(8.9);
    EXPECT_FALSE(controller->activeDevice()); // polls at 0, 1, 2, 3, 4, then 9 s
    run(0.2);
    const auto log = takeLog();
    EXPECT_TRUE(log.contains("Formats found for device Late Capture after 5 attempts.")) << log.join('\n').toStdString();
    ASSERT_TRUE(controller->activeDevice());
    EXPECT_EQ(controller->activeFormat()->width(), 640);
    EXPECT_EQ(controller->devicesDictionary().at(device).size(), 3u);
    EXPECT_TRUE(controller->mainWindowReady());
}

TEST_F(DeviceCatalogue, ANewerRefreshEndsAnOlderPoll)
{
    system->addDevice(spec("late", "Late Capture", {}));
    start();
    controller->refreshVideoCaptureDevices(true, true);
    run(1.0);
    const auto log = takeLog();
    EXPECT_EQ(log.count("Ignoring stale format retry for Late Capture."), 1);
}

TEST_F(DeviceCatalogue, FormatsNeverArrivingTriggerAFullRefresh)
{
    system->addDevice(spec("late", "Late Capture", {}));
    start();
    run(53.5, 0.5);
    EXPECT_FALSE(takeLog().contains(
        "Still no valid formats for device Late Capture after extended polling. Triggering full device refresh."));
    run(1.0, 0.5);
    EXPECT_TRUE(takeLog().contains(
        "Still no valid formats for device Late Capture after extended polling. Triggering full device refresh."));
}
