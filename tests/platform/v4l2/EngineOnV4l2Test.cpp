// The capture engine, unchanged, on the V4L2 layer over the scripted driver: what a user
// sees when the USB dongle and the PCIe card are plugged in, switched and pulled out.
#include "foundation/CaptureEngineError.h"
#include "platform/video/v4l2/V4l2CaptureSystem.h"
#include "platform/video/v4l2/V4l2FourCC.h"
#include "tests/support/CaptureScenario.h"
#include "tests/fakes/FakeVideoNodeDirectory.h"
#include "tests/fakes/V4l2DeviceTables.h"
#include "tests/platform/v4l2/TestPictures.h"

#include <chrono>
#include <functional>
#include <thread>

using namespace vidmira;
using namespace vidmira::platform;
using namespace vidmira::platform::v4l2;
using namespace vidmira::testing;

namespace {

// The controller's own scenario harness (virtual time, fresh settings, the threading
// checks), with the V4L2 layer over the scripted driver in place of simulated devices.
class EngineOnV4l2 : public CaptureScenario {
protected:
    void SetUp() override
    {
        CaptureScenario::SetUp();
        plugInDongleAndCard(driver, *directory);
        v4l2 = std::make_shared<V4l2CaptureSystem>(driver, directory);
    }

    void start()
    {
        controller = std::make_unique<DeviceObj>(v4l2, AppPreferences::shared());
        controller->initializeDevices(true);
        settle();
        log.append(takeLog());
    }

    void settleAndLog()
    {
        settle();
        log.append(takeLog());
    }

    void advance(double seconds)
    {
        run(seconds, 0.1);
        log.append(takeLog());
    }

    // A frame travels from the driver through the reader thread to the controller's
    // video-output queue; this waits for that other thread's work with a bound instead of
    // a sleep.
    template <typename Condition>
    bool waitFor(Condition condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::yield();
            controller->videoOutputQueue()->sync([] {});
            QCoreApplication::sendPostedEvents();
        }
        return true;
    }

    bool logged(const QString& line) const { return log.contains(line); }

    CaptureFormatPtr format(const CaptureDevicePtr& d, std::uint32_t code, int width, int height)
    {
        for (const auto& f : d->formats())
            if (f->pixelFormat() == code && f->width() == width && f->height() == height)
                return f;
        return nullptr;
    }

    FakeV4l2System driver;
    std::shared_ptr<FakeVideoNodeDirectory> directory = std::make_shared<FakeVideoNodeDirectory>();
    std::shared_ptr<V4l2CaptureSystem> v4l2;
    QStringList log;
};

} // namespace

TEST_F(EngineOnV4l2, FindsBothDevicesOpensTheBestModeAndShowsItsFrames)
{
    start();
    EXPECT_TRUE(logged(QStringLiteral("📸 Found 2 Video Devices:")));
    EXPECT_TRUE(logged(QStringLiteral("- USB Video: USB Video - ") + UsbDongle::uniqueID
                       + QStringLiteral(" - usb  - MACROSILICON - 534d:2109")));
    ASSERT_EQ(controller->devices().size(), 2u);
    ASSERT_TRUE(controller->activeDevice());
    EXPECT_EQ(controller->activeDevice()->uniqueID(), UsbDongle::uniqueID);
    ASSERT_TRUE(controller->activeFormat());
    EXPECT_EQ(controller->activeFormat()->width(), 1920);
    EXPECT_TRUE(controller->mainWindowReady());
    EXPECT_TRUE(driver.isStreaming(UsbDongle::captureNode));
    const auto granted = driver.currentFormat(UsbDongle::captureNode);
    EXPECT_EQ(int(granted.width), controller->activeFormat()->width());
    EXPECT_EQ(codeFromV4l2(granted.pixelformat), controller->activeFormat()->pixelFormat());

    ASSERT_TRUE(driver.pushFrame(UsbDongle::captureNode, controller->activeFormat()->pixelFormat() == pixelformat::mjpg
                                     ? quadrantJpeg(1920, 1080)
                                     : std::vector<std::uint8_t>(1920 * 1080 * 2, 128)));
    ASSERT_TRUE(waitFor([&] { return controller->latestCapturedFrame() != nullptr; }));
    const auto frame = controller->latestCapturedFrame();
    EXPECT_EQ(frame->width(), 1920);
    const auto metadata = VideoColorMetadata::read(*frame, VideoColorMode::automatic);
    EXPECT_EQ(metadata.primaries, QStringLiteral("Rec. 709"));
    EXPECT_EQ(metadata.transferFunction, QStringLiteral("sRGB"));
    EXPECT_EQ(metadata.yCbCrMatrix, QStringLiteral("Rec. 601 matrix"));
    EXPECT_EQ(metadata.pixelFormat, QStringLiteral("BGRA"));
}

TEST_F(EngineOnV4l2, SwitchingModeWhileStreamingRestartsTheNode)
{
    start();
    const auto dongle = controller->activeDevice();
    const auto yuyv720 = format(dongle, pixelformat::yuyv, 1280, 720);
    ASSERT_TRUE(yuyv720);
    driver.takeCalls(UsbDongle::captureNode);
    controller->setActiveDevice(dongle, yuyv720, 10.0, false);
    settleAndLog();
    const auto calls = driver.takeCalls(UsbDongle::captureNode);
    EXPECT_NE(std::find(calls.begin(), calls.end(), "STREAMOFF"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "STREAMON"), calls.end());
    EXPECT_TRUE(driver.isStreaming(UsbDongle::captureNode));
    EXPECT_EQ(driver.currentFormat(UsbDongle::captureNode).width, 1280u);
    EXPECT_EQ(controller->activeFormat(), yuyv720);
    EXPECT_DOUBLE_EQ(controller->activeFrameRate(), 10.0);
    EXPECT_TRUE(logged(QStringLiteral("✅ Selected Device: USB Video: USB Video, ✅ Active Format: 1280x720")));
    // Asking again for what is in force changes nothing on the node.
    controller->setActiveDevice(dongle, yuyv720, 10.0, false);
    settleAndLog();
    EXPECT_TRUE(logged(QStringLiteral("🛑 Skipping setActiveDevice: already active.")));
    const auto again = driver.takeCalls(UsbDongle::captureNode);
    EXPECT_EQ(std::find(again.begin(), again.end(), "S_FMT"), again.end());
}

// A recommit of the session, a reassert and a colour-mode change that leave the mode as
// it is must not restart the stream: each restart is a blackout on a real dongle.
TEST_F(EngineOnV4l2, AnUnchangedModeLeavesTheStreamRunning)
{
    start();
    const auto dongle = controller->activeDevice();
    ASSERT_TRUE(dongle);
    ASSERT_TRUE(driver.isStreaming(UsbDongle::captureNode));
    const struct {
        const char* name;
        std::function<void()> act;
    } cases[] = {
        {"recommit", [&] { controller->setupCaptureSession(false); }},
        {"reassert", [&] {
             EXPECT_TRUE(controller->reassertSelectedCaptureMode(dongle, controller->activeFormat(),
                                                                 controller->activeFrameRate(),
                                                                 QStringLiteral("stalled stream")));
         }},
        {"reassert then recommit", [&] {
             controller->reassertSelectedCaptureMode(dongle, controller->activeFormat(), controller->activeFrameRate(),
                                                     QStringLiteral("stalled stream"));
             controller->setupCaptureSession(false);
         }},
        {"colour mode", [&] { controller->setVideoColorMode(VideoColorMode::rec709); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        driver.takeCalls(UsbDongle::captureNode);
        c.act();
        settleAndLog();
        const auto calls = driver.takeCalls(UsbDongle::captureNode);
        for (const char* restart : {"STREAMOFF", "S_FMT", "S_PARM"})
            EXPECT_EQ(std::find(calls.begin(), calls.end(), restart), calls.end()) << restart;
        EXPECT_TRUE(driver.isStreaming(UsbDongle::captureNode));
    }
}

TEST_F(EngineOnV4l2, UnplugWhileStreamingFallsBackToTheOtherDevice)
{
    start();
    ASSERT_TRUE(driver.isStreaming(UsbDongle::captureNode));
    driver.unplug(UsbDongle::captureNode);
    driver.unplug(UsbDongle::metadataNode);
    directory->remove(UsbDongle::captureNode);
    directory->remove(UsbDongle::metadataNode);
    settleAndLog();
    EXPECT_TRUE(logged(QStringLiteral("🔌 Video device disconnected: USB Video: USB Video")));
    advance(DeviceObj::deviceReconnectTimeout + 0.5);
    ASSERT_TRUE(controller->activeDevice());
    EXPECT_EQ(controller->activeDevice()->uniqueID(), PcieCard::uniqueID);
    EXPECT_TRUE(driver.isStreaming(PcieCard::captureNode));
    EXPECT_EQ(driver.openDescriptors(UsbDongle::captureNode), 0);
}

TEST_F(EngineOnV4l2, ABusyDeviceIsReportedWithTheSystemsText)
{
    start();
    const auto card = v4l2->videoDevices()[1];
    driver.setHeldElsewhere(PcieCard::captureNode, true);
    try {
        controller->setActiveDevice(card, format(card, pixelformat::yuyv, 1920, 1080), 30.0, false);
        FAIL() << "a busy device was put into use";
    } catch (const CaptureEngineError& error) {
        EXPECT_EQ(error.code(), EBUSY);
        EXPECT_EQ(error.localizedDescription(), QStringLiteral("Device or resource busy"));
    }
    // The dongle stays in use.
    EXPECT_EQ(controller->activeDevice()->uniqueID(), UsbDongle::uniqueID);
    EXPECT_TRUE(driver.isStreaming(UsbDongle::captureNode));
}

TEST_F(EngineOnV4l2, ReplugWithinTheReconnectTimeKeepsTheDongleInUse)
{
    start();
    const auto before = controller->activeDevice();
    const std::uint32_t code = controller->activeFormat()->pixelFormat();
    const int width = controller->activeFormat()->width();
    driver.unplug(UsbDongle::captureNode);
    driver.unplug(UsbDongle::metadataNode);
    directory->remove(UsbDongle::captureNode);
    directory->remove(UsbDongle::metadataNode);
    settleAndLog();
    advance(1.0);
    for (const auto& node : usbDongleNodes())
        driver.addNode(node);
    for (const auto& record : usbDongleRecords())
        directory->add(record);
    settleAndLog();
    advance(DeviceObj::deviceAddedRefreshDelay + 0.5);
    ASSERT_TRUE(controller->activeDevice());
    EXPECT_NE(controller->activeDevice(), before); // a new device object, the same device
    EXPECT_EQ(controller->activeDevice()->uniqueID(), UsbDongle::uniqueID);
    EXPECT_EQ(controller->activeFormat()->pixelFormat(), code);
    EXPECT_EQ(controller->activeFormat()->width(), width);
    // The new node streams: the dead input of the old one was not taken for it.
    EXPECT_TRUE(driver.isStreaming(UsbDongle::captureNode));
}
