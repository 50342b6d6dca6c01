#include "platform/log/PlatformLog.h"
#include "platform/video/v4l2/V4l2NodeProbe.h"
#include "platform/video/v4l2/V4l2Stream.h"
#include "tests/fakes/V4l2DeviceTables.h"
#include "tests/platform/v4l2/TestPictures.h"
#include "tests/support/ThreadCollector.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace vidmira::platform;
using namespace vidmira::platform::v4l2;
using namespace vidmira::testing;

namespace {

// What the reader thread hands over: the frames and the ends of the stream.
struct FrameCollector {
    ThreadCollector<FramePtr> frames;
    ThreadCollector<int> endings;
};

class V4l2StreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const auto& node : usbDongleNodes())
            system.addNode(node);
        node = std::move(system.open(UsbDongle::captureNode).fd);
        ASSERT_TRUE(node.valid());
        fd = node.get();
    }

    std::unique_ptr<V4l2Stream> makeStream(std::uint32_t fourcc, std::uint32_t width, std::uint32_t height)
    {
        v4l2_format format{};
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        format.fmt.pix.pixelformat = fourcc;
        format.fmt.pix.width = width;
        format.fmt.pix.height = height;
        EXPECT_EQ(system.ioctl(fd, VIDIOC_S_FMT, &format), 0);
        const auto& pix = format.fmt.pix;
        SourceLayout layout{pix.pixelformat, pix.width, pix.height, pix.bytesperline,
                            {pix.colorspace, pix.xfer_func, pix.ycbcr_enc, pix.quantization}};
        return std::make_unique<V4l2Stream>(
            system, fd, layout, [this](FramePtr frame) { collector.frames.add(std::move(frame)); },
            [this](int error) { collector.endings.add(error); });
    }

    FakeV4l2System system;
    FrameCollector collector;
    FileDescriptor node; // closes before the driver goes
    int fd = -1;
};

} // namespace

TEST_F(V4l2StreamTest, DeliversFramesOfItsOwnAndRequeuesEveryBuffer)
{
    auto stream = makeStream(V4L2_PIX_FMT_MJPEG, 1280, 720);
    ASSERT_EQ(stream->start(), 0);
    EXPECT_TRUE(system.isStreaming(UsbDongle::captureNode));
    EXPECT_EQ(system.mappedBuffers(), int(V4l2Stream::bufferCount));

    const auto jpeg = quadrantJpeg(64, 48);
    // Three rounds through all four buffers: each comes back to the driver after its copy.
    const std::size_t total = 3 * V4l2Stream::bufferCount;
    for (std::size_t i = 0; i < total; ++i) {
        ASSERT_TRUE(system.pushFrame(UsbDongle::captureNode, jpeg));
        ASSERT_TRUE(collector.frames.waitFor(i + 1));
    }
    const auto frames = collector.frames.all();
    ASSERT_EQ(frames.size(), total);
    EXPECT_LE(largestQuadrantError(*frames.back(), 8), 6);
    EXPECT_EQ(frames.back()->colorTags().primaries, "ITU_R_709_2");
    EXPECT_EQ(stream->deliveredFrames(), total);

    stream->stop();
    EXPECT_FALSE(system.isStreaming(UsbDongle::captureNode));
    EXPECT_EQ(system.mappedBuffers(), 0);
    EXPECT_TRUE(collector.endings.all().empty()); // a requested stop is not an end
    // The frames outlive the stream: they never pointed into a driver buffer.
    EXPECT_LE(largestQuadrantError(*frames.front(), 8), 6);
}

TEST_F(V4l2StreamTest, UsesAsManyBuffersAsTheDriverGrants)
{
    const auto jpeg = quadrantJpeg(64, 48);
    std::size_t delivered = 0;
    for (const std::uint32_t granted : {2u, 6u}) {
        SCOPED_TRACE(granted);
        system.setGrantedBuffers(UsbDongle::captureNode, granted);
        auto stream = makeStream(V4L2_PIX_FMT_MJPEG, 1280, 720);
        ASSERT_EQ(stream->start(), 0);
        EXPECT_EQ(system.mappedBuffers(), int(granted));
        // Every granted buffer is queued and comes back after its copy, round after round.
        for (std::size_t i = 0; i < 3 * granted; ++i) {
            ASSERT_TRUE(system.pushFrame(UsbDongle::captureNode, jpeg));
            ASSERT_TRUE(collector.frames.waitFor(++delivered));
        }
        stream->stop();
        EXPECT_EQ(system.mappedBuffers(), 0);
    }
    // One buffer cannot stream without losing every other frame: refused, nothing kept.
    system.setGrantedBuffers(UsbDongle::captureNode, 1);
    auto stream = makeStream(V4L2_PIX_FMT_MJPEG, 1280, 720);
    EXPECT_EQ(stream->start(), -ENOMEM);
    EXPECT_EQ(system.mappedBuffers(), 0);
    EXPECT_FALSE(system.isStreaming(UsbDongle::captureNode));
}

TEST_F(V4l2StreamTest, DropsAndCountsCorruptJpegsAndFlaggedBuffers)
{
    auto stream = makeStream(V4L2_PIX_FMT_MJPEG, 1920, 1080);
    ASSERT_EQ(stream->start(), 0);
    const auto jpeg = quadrantJpeg(64, 48);
    const std::vector<std::uint8_t> truncated(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(jpeg.size() / 3));
    ASSERT_TRUE(system.pushFrame(UsbDongle::captureNode, truncated));
    ASSERT_TRUE(system.pushFrame(UsbDongle::captureNode, jpeg, /*errorFlag=*/true));
    ASSERT_TRUE(system.pushFrame(UsbDongle::captureNode, jpeg));
    ASSERT_TRUE(collector.frames.waitFor(1));
    stream->stop();
    EXPECT_EQ(collector.frames.all().size(), 1u);
    EXPECT_EQ(stream->corruptFrames(), 2u);
}

TEST_F(V4l2StreamTest, ConvertsRawFramesAtTheNegotiatedLayout)
{
    auto stream = makeStream(V4L2_PIX_FMT_YUYV, 1280, 720);
    ASSERT_EQ(stream->start(), 0);
    // Mid grey in limited-range BT.601.
    std::vector<std::uint8_t> grey(1280 * 720 * 2);
    for (std::size_t i = 0; i < grey.size(); i += 2) {
        grey[i] = 126;
        grey[i + 1] = 128;
    }
    ASSERT_TRUE(system.pushFrame(UsbDongle::captureNode, grey));
    ASSERT_TRUE(collector.frames.waitFor(1));
    const auto frame = collector.frames.all().front();
    EXPECT_EQ(frame->width(), 1280);
    EXPECT_EQ(frame->height(), 720);
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_NEAR(frame->plane(0)[channel], 128, 3);
    EXPECT_EQ(frame->plane(0)[3], 255);
}

TEST_F(V4l2StreamTest, UnplugEndsTheStreamQuietlyAndOnce)
{
    std::mutex logMutex;
    std::vector<std::string> logged;
    setLogSink([&](const std::string& message, std::string_view, int) {
        std::lock_guard lock(logMutex);
        logged.push_back(message);
    });
    auto stream = makeStream(V4L2_PIX_FMT_MJPEG, 1280, 720);
    ASSERT_EQ(stream->start(), 0);
    system.unplug(UsbDongle::captureNode);
    ASSERT_TRUE(collector.endings.waitFor(1));
    stream->stop(); // joins the reader: it has left its loop instead of polling on
    setLogSink(nullptr);
    EXPECT_EQ(collector.endings.all(), std::vector<int>{ENODEV});
    EXPECT_EQ(system.mappedBuffers(), 0);
    EXPECT_TRUE(logged.empty()) << logged.front();
}

TEST_F(V4l2StreamTest, AStartThatFailsReleasesEverything)
{
    system.setHeldElsewhere(UsbDongle::captureNode, true);
    auto stream = std::make_unique<V4l2Stream>(system, fd, SourceLayout{V4L2_PIX_FMT_MJPEG, 1280, 720, 0, {}},
                                               nullptr, nullptr);
    EXPECT_EQ(stream->start(), -EBUSY);
    EXPECT_FALSE(stream->isStreaming());
    EXPECT_EQ(system.mappedBuffers(), 0);
    stream->stop();
}
