#include "capture/ColorModeSupport.h"
#include "capture/VideoColorMetadata.h"
#include "capture/VideoColorModeText.h"
#include "platform/video/ColorTags.h"
#include "platform/video/simulated/SimulatedCaptureDevice.h"
#include "platform/video/simulated/SimulatedFormats.h"

#include "platform/video/FourCharCode.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace vidmira;
using namespace vidmira::platform;
namespace tag = vidmira::platform::colortag;

namespace {

std::shared_ptr<VideoFrame> frameWith(FrameColorTags tags, std::uint32_t code = pixelformat::bgra)
{
    auto frame = VideoFrame::allocate(2, 2, code, 8);
    frame->setColorTags(std::move(tags));
    return frame;
}

} // namespace

TEST(VideoColor, ModeNamesInTheirOrder)
{
    QStringList names;
    for (auto mode : allVideoColorModes)
        names << displayName(mode);
    EXPECT_EQ(names, (QStringList{"Automatic", "Rec. 709 / sRGB", "Display P3"}));
}

TEST(VideoColor, TagsBecomeNames)
{
    struct Case {
        std::optional<std::string> value;
        const char* primaries;
        const char* transfer;
        const char* matrix;
    };
    const Case cases[] = {
        {std::nullopt, "Unspecified primaries", "Unspecified transfer", "RGB"},
        {tag::primariesITU_R_709_2, "Rec. 709", "Rec. 709", "Rec. 709 matrix"},
        {tag::primariesP3_D65, "Display P3", "P3_D65", "P3_D65"},
        {tag::primariesITU_R_2020, "Rec. 2020", "ITU_R_2020", "Rec. 2020 matrix"},
        {tag::transferSRGB, "sRGB", "sRGB", "sRGB"},
        {tag::transferSMPTE_240M_1995, "SMPTE_240M_1995", "SMPTE 240M", "SMPTE_240M_1995"},
        {tag::transferSMPTE_ST_2084_PQ, "SMPTE_ST_2084_PQ", "PQ (HDR)", "SMPTE_ST_2084_PQ"},
        {tag::transferITU_R_2100_HLG, "ITU_R_2100_HLG", "HLG (HDR)", "ITU_R_2100_HLG"},
        {tag::matrixITU_R_601_4, "ITU_R_601_4", "ITU_R_601_4", "Rec. 601 matrix"},
        {std::string("somethingElse"), "somethingElse", "somethingElse", "somethingElse"},
    };
    for (const auto& c : cases) {
        const auto metadata = VideoColorMetadata::read(*frameWith({c.value, c.value, c.value}), VideoColorMode::automatic);
        EXPECT_EQ(metadata.primaries, c.primaries);
        EXPECT_EQ(metadata.transferFunction, c.transfer);
        EXPECT_EQ(metadata.yCbCrMatrix, c.matrix);
    }
}

TEST(VideoColor, AnUntaggedBGRAFrame)
{
    const auto metadata = VideoColorMetadata::read(*frameWith({}), VideoColorMode::automatic);
    EXPECT_EQ(metadata.range, "Full range");
    EXPECT_EQ(metadata.pixelFormat, "BGRA");
    EXPECT_EQ(metadata.outputSpace, VideoColorMetadata::OutputSpace::sRGB);
    EXPECT_FALSE(metadata.isHDRTagged);
    EXPECT_EQ(metadata.summary(),
              QString::fromUtf8("Unspecified primaries \u2022 Unspecified transfer \u2022 RGB \u2022 Full range"));
}

TEST(VideoColor, RangeAndPixelFormatFromTheCode)
{
    struct Case {
        std::uint32_t code;
        const char* range;
        const char* text;
    };
    const Case cases[] = {
        {fourCharCode("2vuy"), "Video range", "2vuy"}, {fourCharCode("420v"), "Video range", "420v"},
        {fourCharCode("420f"), "Full range", "420f"},  {fourCharCode("yuvf"), "Full range", "yuvf"},
        {pixelformat::yuyv, "Range unspecified", "YUYV"},
        {0x80414243, "Range unspecified", "0x80414243"}, {0x0141ABFF, "Range unspecified", "0x0141ABFF"},
        {0x01020304, "Range unspecified", "\x01\x02\x03\x04"},
    };
    for (const auto& c : cases) {
        const auto metadata = VideoColorMetadata::read(*frameWith({}, c.code), VideoColorMode::automatic);
        EXPECT_EQ(metadata.range, c.range);
        EXPECT_EQ(metadata.pixelFormat, QString::fromLatin1(c.text));
    }
}

TEST(VideoColor, OutputSpaceAndHDR)
{
    using Space = VideoColorMetadata::OutputSpace;
    struct Case {
        std::optional<std::string> primaries;
        VideoColorMode mode;
        Space space;
    };
    const Case cases[] = {
        {tag::primariesP3_D65, VideoColorMode::automatic, Space::displayP3},
        {tag::primariesP3_D65, VideoColorMode::rec709, Space::sRGB},
        {tag::primariesITU_R_709_2, VideoColorMode::automatic, Space::sRGB},
        {tag::primariesITU_R_709_2, VideoColorMode::displayP3, Space::displayP3},
        {std::nullopt, VideoColorMode::displayP3, Space::displayP3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VideoColorMetadata::read(*frameWith({c.primaries, {}, {}}), c.mode).outputSpace, c.space);

    for (const char* transfer : {tag::transferSMPTE_ST_2084_PQ, tag::transferITU_R_2100_HLG})
        EXPECT_TRUE(VideoColorMetadata::read(*frameWith({{}, transfer, {}}), VideoColorMode::automatic).isHDRTagged);
    EXPECT_FALSE(VideoColorMetadata::read(*frameWith({{}, "PQ", {}}), VideoColorMode::automatic).isHDRTagged);
}

TEST(VideoColor, AvailableModesAndApplyingThem)
{
    using Space = CaptureColorSpace;
    struct Case {
        std::vector<Space> spaces;
        VideoColorModeSet modes;
    };
    const Case cases[] = {
        {{}, {VideoColorMode::automatic}},
        {{Space::sRGB}, {VideoColorMode::automatic, VideoColorMode::rec709}},
        {{Space::p3D65, Space::bt2020}, {VideoColorMode::automatic, VideoColorMode::displayP3}},
        {{Space::sRGB, Space::p3D65}, {VideoColorMode::automatic, VideoColorMode::rec709, VideoColorMode::displayP3}},
    };
    for (const auto& c : cases) {
        const CaptureFormat format(simulated::format(8, 8, pixelformat::yuyv, {simulated::fixedRate(30)}, c.spaces));
        EXPECT_EQ(availableVideoColorModes(format), c.modes);
    }

    simulated::SimulatedCaptureDevice device({"id", "Device"});
    const CaptureFormat srgbOnly(simulated::format(8, 8, pixelformat::yuyv, {simulated::fixedRate(30)}, {Space::sRGB}));
    ASSERT_FALSE(device.lockForConfiguration());
    device.setActiveColorSpace(Space::p3D65);
    EXPECT_EQ(configureVideoColorMode(VideoColorMode::displayP3, device, srgbOnly), VideoColorMode::automatic);
    EXPECT_EQ(device.activeColorSpace(), Space::p3D65); // untouched
    EXPECT_EQ(configureVideoColorMode(VideoColorMode::automatic, device, srgbOnly), VideoColorMode::automatic);
    EXPECT_EQ(device.activeColorSpace(), Space::p3D65);
    EXPECT_EQ(configureVideoColorMode(VideoColorMode::rec709, device, srgbOnly), VideoColorMode::rec709);
    EXPECT_EQ(device.activeColorSpace(), Space::sRGB);
    device.unlockForConfiguration();
}
