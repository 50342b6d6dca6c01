#include "platform/video/FourCharCode.h"
#include "platform/video/v4l2/V4l2FormatList.h"
#include "platform/video/v4l2/V4l2NodeProbe.h"
#include "tests/fakes/V4l2DeviceTables.h"

#include <gtest/gtest.h>

using namespace vidmira::platform;
using namespace vidmira::platform::v4l2;
using namespace vidmira::testing;

namespace {

struct Expected {
    std::uint32_t code;
    std::uint32_t width, height;
    std::vector<V4l2IntervalRange> intervals;
};

void expectFormats(const std::vector<V4l2FormatDescription>& formats, const std::vector<Expected>& expected)
{
    ASSERT_EQ(formats.size(), expected.size());
    for (std::size_t i = 0; i < formats.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(formats[i].pixelFormatCode, expected[i].code);
        EXPECT_EQ(formats[i].width, expected[i].width);
        EXPECT_EQ(formats[i].height, expected[i].height);
        EXPECT_EQ(formats[i].intervals, expected[i].intervals);
    }
}

std::vector<V4l2FormatDescription> formatsOf(FakeV4l2System& system, const std::string& node)
{
    ScopedNode open(system, node);
    return enumerateFormats(system, open.fd());
}

} // namespace

TEST(V4l2FormatList, UsbDongleDiscreteSizesAndIntervals)
{
    FakeV4l2System system;
    for (const auto& node : usbDongleNodes())
        system.addNode(node);
    const auto formats = formatsOf(system, UsbDongle::captureNode);
    // A discrete interval is a range whose shortest and longest frame time are equal.
    ASSERT_NO_FATAL_FAILURE(expectFormats(formats, {
                                                       {pixelformat::mjpg, 1920, 1080, {{{1, 30}, {1, 30}}}},
                                                       {pixelformat::mjpg, 1280, 720, {{{1, 60}, {1, 60}}}},
                                                       {pixelformat::yuyv, 1920, 1080, {{{1, 5}, {1, 5}}}},
                                                       {pixelformat::yuyv, 1280, 720, {{{1, 10}, {1, 10}}}},
                                                   }));
    EXPECT_TRUE(formats[0].compressed);
    EXPECT_EQ(formats[0].description, "Motion-JPEG");
    EXPECT_FALSE(formats[2].compressed);
    EXPECT_EQ(formats[2].colorimetry.colorspace, std::uint32_t(V4L2_COLORSPACE_SRGB));

    // UVC's metadata node lists no video formats and is not a capture node.
    EXPECT_TRUE(formatsOf(system, UsbDongle::metadataNode).empty());
    EXPECT_FALSE(probeNode(system, UsbDongle::metadataNode).isCapture);
    const auto capture = probeNode(system, UsbDongle::captureNode);
    EXPECT_TRUE(capture.isCapture);
    EXPECT_EQ(capture.card, UsbDongle::card);
    EXPECT_EQ(system.openDescriptors(UsbDongle::captureNode), 0);
}

TEST(V4l2FormatList, PcieCardContinuousIntervalsAndStepwiseSizes)
{
    FakeV4l2System system;
    system.addNode(pcieCardNode());
    const auto formats = formatsOf(system, PcieCard::captureNode);
    const V4l2IntervalRange continuous{{1, 60}, {1, 1}};
    std::vector<Expected> expected = {
        {pixelformat::yuyv, 1920, 1080, {continuous}},
        {pixelformat::yuyv, 1280, 720, {continuous}},
    };
    // The stepwise NV12 range: its largest size, then the usual sizes on its 16 x 8 grid.
    for (auto size : std::vector<V4l2Size>{{3840, 2160}, {2560, 1600}, {2560, 1440}, {1920, 1200}, {1920, 1080},
                                           {1600, 1200}, {1280, 1024}, {1280, 800}, {1280, 720}, {1024, 768},
                                           {800, 600}, {640, 480}})
        expected.push_back({pixelformat::nv12, size.width, size.height, {continuous}});
    ASSERT_NO_FATAL_FAILURE(expectFormats(formats, expected));
    EXPECT_EQ(formats.back().colorimetry.colorspace, std::uint32_t(V4L2_COLORSPACE_REC709));
}

TEST(V4l2FormatList, UsualSizesInsideAStepwiseRange)
{
    struct Case {
        std::uint32_t minW, maxW, stepW, minH, maxH, stepH;
        std::vector<V4l2Size> sizes;
    };
    const Case cases[] = {
        // the maximum first, and only once when it is itself a usual size
        {640, 1920, 1, 480, 1080, 1, {{1920, 1080}, {1680, 1050}, {1280, 1024}, {1280, 800}, {1280, 720}, {1024, 768}, {800, 600}, {640, 480}}},
        // a grid of 1280-wide steps from 0 only meets 1280 and 2560 wide sizes
        {0, 2560, 1280, 0, 1600, 1, {{2560, 1600}, {2560, 1440}, {1280, 1024}, {1280, 800}, {1280, 720}}},
        // nothing usual fits: only the maximum
        {16, 320, 16, 16, 240, 16, {{320, 240}}},
        // an empty range gives nothing
        {100, 50, 1, 100, 50, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maxW);
        EXPECT_EQ(sizesInStepwiseRange(c.minW, c.maxW, c.stepW, c.minH, c.maxH, c.stepH), c.sizes);
    }
}
