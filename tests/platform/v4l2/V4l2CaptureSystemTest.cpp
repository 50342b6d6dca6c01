#include "platform/dispatch/SerialQueue.h"
#include "platform/log/PlatformLog.h"
#include "platform/video/CaptureInput.h"
#include "platform/video/VideoDataOutput.h"
#include "platform/video/v4l2/V4l2CaptureSystem.h"
#include "tests/fakes/FakeVideoNodeDirectory.h"
#include "tests/fakes/V4l2DeviceTables.h"
#include "tests/platform/v4l2/TestPictures.h"
#include "tests/support/ThreadCollector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>

using namespace vidmira::platform;
using namespace vidmira::platform::v4l2;
using namespace vidmira::testing;

namespace {

// The frames a video data output hands to its consumer queue.
class OutputProbe {
public:
    OutputProbe()
    {
        output->setFrameHandler([this](const FramePtr& frame) { frames.add(frame); }, queue);
    }
    bool waitForFrames(std::size_t count) { return frames.waitFor(count); }
    FramePtr last() { return frames.last(); }
    std::size_t count()
    {
        queue->sync([] {});
        return frames.size();
    }

    std::shared_ptr<SerialQueue> queue = std::make_shared<SerialQueue>("Vidmira.Test.V4l2Frames");
    std::shared_ptr<VideoDataOutput> output = std::make_shared<VideoDataOutput>();

private:
    ThreadCollector<FramePtr> frames;
};

struct Event {
    CaptureDeviceEvent event;
    CaptureDevicePtr device;
};

class V4l2CaptureSystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        plugInDongleAndCard(driver, *directory);
        system = std::make_unique<V4l2CaptureSystem>(driver, directory);
        system->addDeviceObserver([this](CaptureDeviceEvent event, const CaptureDevicePtr& device) {
            events.push_back({event, device});
        });
    }

    CaptureDevicePtr device(const std::string& uniqueID)
    {
        for (const auto& d : system->videoDevices())
            if (d->uniqueID() == uniqueID)
                return d;
        return nullptr;
    }

    struct CardConfiguration {
        CaptureDevicePtr card;
        CaptureFormatPtr hd;
        std::vector<std::string> calls;  // the driver calls of the configuration alone
        std::vector<std::string> logged; // the platform log lines it wrote
    };

    // Adds the PCIe card described by table and configures 1280x720 YUYV at 30 fps.
    CardConfiguration configureCardAtThirty(const FakeNodeTable& table)
    {
        driver.addNode(table);
        CardConfiguration result;
        setLogSink([&](const std::string& message, std::string_view, int) { result.logged.push_back(message); });
        result.card = device(PcieCard::uniqueID);
        result.hd = format(result.card, pixelformat::yuyv, 1280, 720);
        driver.takeCalls(PcieCard::captureNode);
        configure(result.card, result.hd, 30);
        if (HasFatalFailure())
            result.card = nullptr; // callers assert on the card
        setLogSink(nullptr);
        result.calls = driver.takeCalls(PcieCard::captureNode);
        return result;
    }

    CaptureFormatPtr format(const CaptureDevicePtr& d, std::uint32_t code, int width, int height)
    {
        for (const auto& f : d->formats())
            if (f->pixelFormat() == code && f->width() == width && f->height() == height)
                return f;
        return nullptr;
    }

    // What the capture engine does to put a mode into use: one locked change of format and
    // both frame durations.
    void configure(const CaptureDevicePtr& d, const CaptureFormatPtr& f, double rate)
    {
        ASSERT_FALSE(d->lockForConfiguration());
        d->setActiveFormat(f);
        d->setActiveMinFrameDuration(MediaDuration::fromSeconds(1.0 / rate, 1'000'000));
        d->setActiveMaxFrameDuration(MediaDuration::fromSeconds(1.0 / rate, 1'000'000));
        d->unlockForConfiguration();
    }

    // A running session streaming from d into probe's output.
    std::unique_ptr<CaptureSession> stream(const CaptureDevicePtr& d, OutputProbe& probe)
    {
        auto session = system->makeSession();
        session->beginConfiguration();
        auto input = d->makeInput();
        EXPECT_TRUE(input.ok());
        if (input.ok() && session->canAddInput(input.value()))
            session->addInput(input.value());
        session->addOutput(probe.output);
        session->commitConfiguration();
        session->startRunning();
        return session;
    }

    // Streams from the dongle, breaks the stream with breakIt and returns what the
    // session's runtime-error handler heard by the time the session stopped; empty when
    // the stream delivered no frame or the news did not come within ten seconds.
    std::vector<CaptureError> errorsOfABrokenStream(const std::function<void()>& breakIt)
    {
        const auto dongle = device(UsbDongle::uniqueID);
        configure(dongle, format(dongle, pixelformat::mjpg, 1280, 720), 60);
        if (HasFatalFailure())
            return {};
        ThreadCollector<CaptureError> reported;
        OutputProbe probe;
        auto session = stream(dongle, probe);
        session->setRuntimeErrorHandler([&](const CaptureError& error) { reported.add(error); });
        if (!driver.pushFrame(UsbDongle::captureNode, quadrantJpeg(64, 48)) || !probe.waitForFrames(1))
            return {};
        breakIt();
        reported.waitFor(1);
        session->stopRunning();
        session.reset();
        return reported.all();
    }

    FakeV4l2System driver;
    std::shared_ptr<FakeVideoNodeDirectory> directory = std::make_shared<FakeVideoNodeDirectory>();
    std::unique_ptr<V4l2CaptureSystem> system;
    std::vector<Event> events;
};

} // namespace

TEST_F(V4l2CaptureSystemTest, DiscoversCaptureNodesOnlyWithTheirIdentity)
{
    const auto devices = system->videoDevices();
    ASSERT_EQ(devices.size(), 2u); // the dongle's metadata node is no device
    const auto& dongle = devices[0];
    EXPECT_EQ(dongle->uniqueID(), UsbDongle::uniqueID);
    EXPECT_EQ(dongle->localizedName(), UsbDongle::card);
    EXPECT_EQ(dongle->manufacturer(), "MACROSILICON");
    EXPECT_EQ(dongle->modelID(), "534d:2109");
    EXPECT_EQ(dongle->transportType(), transport::usb);
    EXPECT_TRUE(dongle->hasMediaType(MediaType::video));
    EXPECT_FALSE(dongle->hasMediaType(MediaType::audio));
    const auto& card = devices[1];
    EXPECT_EQ(card->uniqueID(), PcieCard::uniqueID);
    EXPECT_EQ(card->localizedName(), PcieCard::card);
    EXPECT_EQ(card->modelID(), "1cd7:0010");
    EXPECT_EQ(card->transportType(), transport::pci);

    // The same objects, and the same format objects, every time they are asked for; the
    // metadata node, once found out, is not opened again.
    driver.takeCalls(UsbDongle::metadataNode);
    const auto again = system->videoDevices();
    EXPECT_TRUE(driver.takeCalls(UsbDongle::metadataNode).empty());
    EXPECT_EQ(again[0], dongle);
    EXPECT_EQ(again[1], card);
    EXPECT_EQ(dongle->formats(), dongle->formats());
    // Discovery leaves no node open.
    EXPECT_EQ(driver.openDescriptors(UsbDongle::captureNode), 0);
}

TEST_F(V4l2CaptureSystemTest, FormatsCarryRatesAsRangesAndTheDriversColourSpace)
{
    const auto dongle = device(UsbDongle::uniqueID);
    ASSERT_TRUE(dongle);
    struct Expected {
        std::uint32_t code;
        int width, height;
        double minRate, maxRate;
    };
    const Expected dongleModes[] = {
        {pixelformat::mjpg, 1920, 1080, 30, 30},
        {pixelformat::mjpg, 1280, 720, 60, 60},
        {pixelformat::yuyv, 1920, 1080, 5, 5},
        {pixelformat::yuyv, 1280, 720, 10, 10},
    };
    const auto formats = dongle->formats();
    ASSERT_EQ(formats.size(), std::size(dongleModes));
    for (std::size_t i = 0; i < formats.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& f = *formats[i];
        EXPECT_EQ(f.pixelFormat(), dongleModes[i].code);
        EXPECT_EQ(f.width(), dongleModes[i].width);
        EXPECT_EQ(f.height(), dongleModes[i].height);
        ASSERT_EQ(f.frameRateRanges().size(), 1u);
        EXPECT_DOUBLE_EQ(f.frameRateRanges()[0].minFrameRate, dongleModes[i].minRate);
        EXPECT_DOUBLE_EQ(f.frameRateRanges()[0].maxFrameRate, dongleModes[i].maxRate);
        EXPECT_EQ(f.frameRateRanges()[0].minFrameDuration, (MediaDuration{1, int(dongleModes[i].maxRate)}));
        EXPECT_EQ(f.supportedColorSpaces(), std::vector<CaptureColorSpace>{CaptureColorSpace::sRGB});
    }

    const auto card = device(PcieCard::uniqueID);
    const auto fullHd = format(card, pixelformat::yuyv, 1920, 1080);
    ASSERT_TRUE(fullHd);
    ASSERT_EQ(fullHd->frameRateRanges().size(), 1u);
    EXPECT_DOUBLE_EQ(fullHd->frameRateRanges()[0].minFrameRate, 1);
    EXPECT_DOUBLE_EQ(fullHd->frameRateRanges()[0].maxFrameRate, 60);
    EXPECT_TRUE(format(card, pixelformat::nv12, 3840, 2160));
    EXPECT_TRUE(format(card, pixelformat::nv12, 1280, 720));
}

TEST_F(V4l2CaptureSystemTest, OffersOnlyFormatsItCanDeliverAsBgra)
{
    // A dongle that also sends H.264: that format cannot be decoded here, so it is no mode.
    auto nodes = usbDongleNodes();
    nodes[0].devNode = "/dev/video7";
    nodes[0].formats.insert(nodes[0].formats.begin(),
                            {V4L2_PIX_FMT_H264, "H.264", true, nodes[0].formats[0].sizes, nodes[0].formats[0].colorimetry});
    driver.addNode(nodes[0]);
    auto record = usbDongleRecords()[0];
    record.devNode = "/dev/video7";
    record.sysPath += "-h264";
    record.serial += "-h264";
    directory->add(record);
    ASSERT_EQ(events.size(), 1u);
    const auto formats = events[0].device->formats();
    EXPECT_EQ(formats.size(), 4u);
    for (const auto& f : formats)
        EXPECT_NE(f->pixelFormat(), fourCharCode("H264"));
}

TEST_F(V4l2CaptureSystemTest, ConfigurationReadsBackWhatTheDriverGranted)
{
    const auto dongle = device(UsbDongle::uniqueID);
    const auto yuyv720 = format(dongle, pixelformat::yuyv, 1280, 720);
    ASSERT_NO_FATAL_FAILURE(configure(dongle, yuyv720, 10));
    EXPECT_EQ(driver.currentFormat(UsbDongle::captureNode).pixelformat, std::uint32_t(V4L2_PIX_FMT_YUYV));
    EXPECT_EQ(driver.currentFormat(UsbDongle::captureNode).width, 1280u);
    EXPECT_EQ(dongle->activeFormat(), yuyv720);
    EXPECT_DOUBLE_EQ(1.0 / dongle->activeMinFrameDuration().seconds(), 10);
    EXPECT_EQ(dongle->activeMaxFrameDuration(), dongle->activeMinFrameDuration());

    // The card's continuous intervals take any rate inside the range and clamp the rest;
    // the device reports the driver's answer, not the request.
    const auto card = device(PcieCard::uniqueID);
    const auto fullHd = format(card, pixelformat::yuyv, 1920, 1080);
    struct Case {
        double asked, granted;
    };
    for (const auto& c : {Case{25, 25}, Case{59.94, 59.94}, Case{120, 60}, Case{0.5, 1}}) {
        SCOPED_TRACE(c.asked);
        ASSERT_NO_FATAL_FAILURE(configure(card, fullHd, c.asked));
        // (the engine's durations are microseconds, so 59.94 comes back as 1/0.016683 s)
        EXPECT_NEAR(1.0 / card->activeMinFrameDuration().seconds(), c.granted, 0.01);
        EXPECT_NEAR(1.0 / driver.currentInterval(PcieCard::captureNode).seconds(), c.granted, 0.01);
    }
    // The lock's own descriptor is closed again at unlock.
    EXPECT_EQ(driver.openDescriptors(PcieCard::captureNode), 0);
}

TEST_F(V4l2CaptureSystemTest, ACardWhoseRateFollowsItsInputIsNotAskedForAnInterval)
{
    // Without V4L2_CAP_TIMEPERFRAME the driver implements no S_PARM: asking at every
    // configuration would only fail and log each time.
    auto table = pcieCardNode();
    table.timePerFrame = false;
    const auto [card, hd, calls, logged] = configureCardAtThirty(table);
    ASSERT_TRUE(card);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "S_FMT"), 2); // the busy probe and the change
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "S_PARM"), 0);
    EXPECT_TRUE(logged.empty()) << logged.front();
    EXPECT_EQ(card->activeFormat(), hd);
    // What the driver holds is what the device reports.
    EXPECT_NEAR(1.0 / card->activeMinFrameDuration().seconds(), 1.0 / driver.currentInterval(PcieCard::captureNode).seconds(), 1e-9);
}

TEST_F(V4l2CaptureSystemTest, ADriverWithoutStreamParametersReportsTheRateAskedFor)
{
    auto table = pcieCardNode();
    table.streamParameters = false;
    const auto [card, hd, calls, logged] = configureCardAtThirty(table);
    ASSERT_TRUE(card);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "S_PARM"), 0);
    EXPECT_TRUE(logged.empty()) << logged.front();
    EXPECT_EQ(card->activeFormat(), hd);
    EXPECT_NEAR(1.0 / card->activeMinFrameDuration().seconds(), 30.0, 0.01);
}

TEST_F(V4l2CaptureSystemTest, FramesCarryTheDriversColourTags)
{
    struct Case {
        std::string uniqueID;
        std::uint32_t code;
        int width, height;
        FrameColorTags tags;
    };
    const Case cases[] = {
        {UsbDongle::uniqueID, pixelformat::yuyv, 1280, 720, {"ITU_R_709_2", "sRGB", "ITU_R_601_4"}},
        {PcieCard::uniqueID, pixelformat::yuyv, 1280, 720, {"ITU_R_709_2", "ITU_R_709_2", "ITU_R_709_2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uniqueID);
        const auto d = device(c.uniqueID);
        ASSERT_NO_FATAL_FAILURE(configure(d, format(d, c.code, c.width, c.height), 10));
        OutputProbe probe;
        auto session = stream(d, probe);
        const auto node = c.uniqueID == UsbDongle::uniqueID ? UsbDongle::captureNode : PcieCard::captureNode;
        ASSERT_TRUE(driver.pushFrame(node, std::vector<std::uint8_t>(std::size_t(c.width) * c.height * 2, 128)));
        ASSERT_TRUE(probe.waitForFrames(1));
        EXPECT_EQ(probe.last()->pixelFormat(), pixelformat::bgra);
        EXPECT_EQ(probe.last()->colorTags(), c.tags);
        session->stopRunning();
    }
}

TEST_F(V4l2CaptureSystemTest, FormatChangeWhileStreamingStopsSetsAndRestarts)
{
    const auto dongle = device(UsbDongle::uniqueID);
    ASSERT_NO_FATAL_FAILURE(configure(dongle, format(dongle, pixelformat::mjpg, 1920, 1080), 30));
    OutputProbe probe;
    auto session = stream(dongle, probe);
    ASSERT_TRUE(driver.isStreaming(UsbDongle::captureNode));
    ASSERT_TRUE(driver.pushFrame(UsbDongle::captureNode, quadrantJpeg(64, 48)));
    ASSERT_TRUE(probe.waitForFrames(1));
    driver.takeCalls(UsbDongle::captureNode);

    // The capture engine does this on its session queue; the device works on that thread.
    SerialQueue sessionQueue("Vidmira.Test.CaptureSession");
    const auto yuyv720 = format(dongle, pixelformat::yuyv, 1280, 720);
    sessionQueue.sync([&] { configure(dongle, yuyv720, 10); });
    ASSERT_FALSE(HasFatalFailure());

    auto calls = driver.takeCalls(UsbDongle::captureNode);
    auto position = [&](const std::string& name) {
        return std::find(calls.begin(), calls.end(), name) - calls.begin();
    };
    ASSERT_LT(position("STREAMON"), std::ptrdiff_t(calls.size()));
    EXPECT_LT(position("STREAMOFF"), position("S_FMT"));
    EXPECT_LT(position("S_FMT"), position("S_PARM"));
    EXPECT_LT(position("S_PARM"), position("STREAMON"));
    EXPECT_TRUE(driver.isStreaming(UsbDongle::captureNode));
    EXPECT_EQ(dongle->activeFormat(), yuyv720);
    EXPECT_DOUBLE_EQ(1.0 / dongle->activeMinFrameDuration().seconds(), 10);

    // Frames now come in the new format, at the new size.
    ASSERT_TRUE(driver.pushFrame(UsbDongle::captureNode, std::vector<std::uint8_t>(1280 * 720 * 2, 128)));
    ASSERT_TRUE(probe.waitForFrames(2));
    EXPECT_EQ(probe.last()->width(), 1280);
    EXPECT_EQ(probe.last()->height(), 720);
    session->stopRunning();
    EXPECT_FALSE(driver.isStreaming(UsbDongle::captureNode));
}

TEST_F(V4l2CaptureSystemTest, UnplugWhileStreamingStopsQuietlyAndIsAnEvent)
{
    const auto dongle = device(UsbDongle::uniqueID);
    ASSERT_NO_FATAL_FAILURE(configure(dongle, format(dongle, pixelformat::mjpg, 1280, 720), 60));
    OutputProbe probe;
    auto session = stream(dongle, probe);
    ASSERT_TRUE(driver.pushFrame(UsbDongle::captureNode, quadrantJpeg(64, 48)));
    ASSERT_TRUE(probe.waitForFrames(1));

    driver.unplug(UsbDongle::captureNode);
    driver.unplug(UsbDongle::metadataNode);
    directory->remove(UsbDongle::captureNode);
    directory->remove(UsbDongle::metadataNode);

    ASSERT_EQ(events.size(), 1u); // the metadata node was never a device
    EXPECT_EQ(events[0].event, CaptureDeviceEvent::disconnected);
    EXPECT_EQ(events[0].device, dongle);
    EXPECT_FALSE(static_cast<V4l2CaptureDevice&>(*dongle).isStreaming());
    EXPECT_EQ(system->videoDevices().size(), 1u);
    const auto lockError = dongle->lockForConfiguration();
    ASSERT_TRUE(lockError);
    EXPECT_EQ(lockError->kind, CaptureError::Kind::disconnected);

    // The session takes it calmly: it stops, drops the input and the node is closed.
    session->beginConfiguration();
    for (const auto& input : session->inputs())
        session->removeInput(input);
    session->commitConfiguration();
    session->stopRunning();
    EXPECT_EQ(probe.count(), 1u);
    EXPECT_EQ(driver.openDescriptors(UsbDongle::captureNode), 0);
}

// A stream that breaks while the session runs is news for the session's runtime-error
// handler, once, with the system's error.
TEST_F(V4l2CaptureSystemTest, AStreamThatBreaksIsReportedToTheSession)
{
    const auto breakWithIOError = [&] { driver.failStreaming(UsbDongle::captureNode, EIO); };
    const auto reported = errorsOfABrokenStream(breakWithIOError);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].kind, CaptureError::Kind::failed);
    EXPECT_EQ(reported[0].code, EIO);
}

TEST_F(V4l2CaptureSystemTest, AnUnpluggedStreamIsReportedToTheSessionAsDisconnected)
{
    const auto reported = errorsOfABrokenStream([&] { driver.unplug(UsbDongle::captureNode); });
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].kind, CaptureError::Kind::disconnected);
    EXPECT_EQ(reported[0].code, ENODEV);
}

TEST_F(V4l2CaptureSystemTest, ReplugIsANewDeviceWithTheSameIdentity)
{
    const auto before = device(UsbDongle::uniqueID);
    driver.unplug(UsbDongle::captureNode);
    directory->remove(UsbDongle::captureNode);
    for (const auto& node : usbDongleNodes())
        driver.addNode(node);
    auto records = usbDongleRecords();
    records[0].devNode = UsbDongle::captureNode; // a new node, maybe a new number: the id stays
    directory->add(records[1]);                  // the metadata node: no event
    directory->add(records[0]);

    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].event, CaptureDeviceEvent::connected);
    EXPECT_NE(events[1].device, before);
    EXPECT_EQ(events[1].device->uniqueID(), before->uniqueID());
    EXPECT_EQ(device(UsbDongle::uniqueID), events[1].device);
}

TEST_F(V4l2CaptureSystemTest, ABusyOrForbiddenDeviceFailsWithTheSystemsText)
{
    const auto dongle = device(UsbDongle::uniqueID);
    driver.setHeldElsewhere(UsbDongle::captureNode, true);
    const auto lockError = dongle->lockForConfiguration();
    ASSERT_TRUE(lockError);
    EXPECT_EQ(lockError->kind, CaptureError::Kind::busy);
    EXPECT_EQ(lockError->code, EBUSY);
    EXPECT_EQ(lockError->message, "Device or resource busy");
    const auto input = dongle->makeInput();
    ASSERT_FALSE(input.ok());
    EXPECT_EQ(input.error().kind, CaptureError::Kind::busy);
    EXPECT_EQ(driver.openDescriptors(UsbDongle::captureNode), 0);

    driver.setHeldElsewhere(UsbDongle::captureNode, false);
    driver.setOpenError(UsbDongle::captureNode, EACCES);
    const auto forbidden = dongle->makeInput();
    ASSERT_FALSE(forbidden.ok());
    EXPECT_EQ(forbidden.error().kind, CaptureError::Kind::forbidden);
    EXPECT_EQ(forbidden.error().message, "Permission denied");
}

TEST_F(V4l2CaptureSystemTest, CameraPermissionFollowsTheNodes)
{
    EXPECT_EQ(system->authorization(MediaType::video), CaptureAuthorization::authorized);
    EXPECT_EQ(system->authorization(MediaType::audio), CaptureAuthorization::authorized);
    // One capture node that opens is enough.
    driver.setOpenError(UsbDongle::captureNode, EACCES);
    EXPECT_EQ(system->authorization(MediaType::video), CaptureAuthorization::authorized);
    // None of them opens for lack of permission: denied. The metadata node does not count.
    driver.setOpenError(PcieCard::captureNode, EPERM);
    EXPECT_EQ(system->authorization(MediaType::video), CaptureAuthorization::denied);
    // No capture node at all is no refusal.
    FakeV4l2System emptyDriver;
    V4l2CaptureSystem empty(emptyDriver, std::make_shared<FakeVideoNodeDirectory>());
    EXPECT_EQ(empty.authorization(MediaType::video), CaptureAuthorization::authorized);
}

TEST_F(V4l2CaptureSystemTest, TheActivationSequenceOfTheCaptureEngine)
{
    // Lock, set, unlock; then an input replaces the old one inside one configuration; the
    // in-force test then finds the same format object and the rate within 0.05.
    const auto dongle = device(UsbDongle::uniqueID);
    const auto card = device(PcieCard::uniqueID);
    OutputProbe probe;
    auto session = stream(dongle, probe);
    ASSERT_TRUE(driver.isStreaming(UsbDongle::captureNode));

    const auto fullHd = format(card, pixelformat::yuyv, 1920, 1080);
    ASSERT_NO_FATAL_FAILURE(configure(card, fullHd, 59.94));
    auto input = card->makeInput();
    ASSERT_TRUE(input.ok());
    session->beginConfiguration();
    for (const auto& i : session->inputs())
        session->removeInput(i);
    ASSERT_TRUE(session->canAddInput(input.value()));
    session->addInput(input.value());
    session->commitConfiguration();

    EXPECT_FALSE(driver.isStreaming(UsbDongle::captureNode));
    EXPECT_TRUE(driver.isStreaming(PcieCard::captureNode));
    EXPECT_EQ(card->activeFormat(), fullHd);
    EXPECT_LT(std::abs(1.0 / card->activeMinFrameDuration().seconds() - 59.94), 0.05);
    // The dongle's old input is gone with its descriptor; a second video input does not fit
    // beside the first.
    auto other = dongle->makeInput();
    ASSERT_TRUE(other.ok());
    EXPECT_FALSE(session->canAddInput(other.value()));

    ASSERT_TRUE(driver.pushFrame(PcieCard::captureNode, std::vector<std::uint8_t>(1920 * 1080 * 2, 128)));
    ASSERT_TRUE(probe.waitForFrames(1));
    EXPECT_EQ(probe.last()->width(), 1920);
    session.reset();
    EXPECT_FALSE(driver.isStreaming(PcieCard::captureNode));
}
