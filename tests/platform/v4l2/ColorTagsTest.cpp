#include "platform/video/v4l2/V4l2ColorTags.h"

#include <gtest/gtest.h>
#include <linux/videodev2.h>

using namespace vidmira::platform;
using namespace vidmira::platform::v4l2;

TEST(V4l2ColorTags, NamesWhatTheDriverReports)
{
    using Tag = std::optional<std::string>;
    struct Case {
        V4l2Colorimetry colorimetry;
        Tag primaries, transfer, matrix;
    };
    const Case cases[] = {
        // uvcvideo's usual answer: sRGB with everything else left to the defaults
        {{V4L2_COLORSPACE_SRGB, 0, 0, 0}, "ITU_R_709_2", "sRGB", "ITU_R_601_4"},
        {{V4L2_COLORSPACE_REC709, 0, 0, 0}, "ITU_R_709_2", "ITU_R_709_2", "ITU_R_709_2"},
        {{V4L2_COLORSPACE_JPEG, 0, 0, 0}, "ITU_R_709_2", "sRGB", "ITU_R_601_4"},
        {{V4L2_COLORSPACE_BT2020, V4L2_XFER_FUNC_SMPTE2084, 0, 0}, "ITU_R_2020", "SMPTE_ST_2084_PQ", "ITU_R_2020"},
        {{V4L2_COLORSPACE_BT2020, 0, 0, 0}, "ITU_R_2020", "ITU_R_709_2", "ITU_R_2020"},
        {{V4L2_COLORSPACE_SMPTE240M, 0, 0, 0}, "SMPTE_C", "SMPTE_240M_1995", "SMPTE_240M_1995"},
        {{V4L2_COLORSPACE_SMPTE170M, 0, 0, 0}, "SMPTE_C", "ITU_R_709_2", "ITU_R_601_4"},
        {{V4L2_COLORSPACE_REC709, V4L2_XFER_FUNC_SRGB, V4L2_YCBCR_ENC_601, 0}, "ITU_R_709_2", "sRGB", "ITU_R_601_4"},
        {{V4L2_COLORSPACE_DCI_P3, 0, 0, 0}, "DCI_P3", "SMPTE_ST_428_1", "ITU_R_709_2"},
        // the driver said nothing: no tags rather than a guess
        {{V4L2_COLORSPACE_DEFAULT, 0, 0, 0}, std::nullopt, std::nullopt, std::nullopt},
        {{V4L2_COLORSPACE_OPRGB, 0, 0, 0}, std::nullopt, std::nullopt, "ITU_R_601_4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.colorimetry.colorspace);
        const auto tags = colorTagsFor(c.colorimetry, false);
        EXPECT_EQ(tags.primaries, c.primaries);
        EXPECT_EQ(tags.transferFunction, c.transfer);
        EXPECT_EQ(tags.yCbCrMatrix, c.matrix);
    }
}

TEST(V4l2ColorTags, ResolvesTheRangeFromQuantizationOrItsDefault)
{
    EXPECT_FALSE(resolveColorimetry({V4L2_COLORSPACE_SRGB, 0, 0, 0}, false).fullRange);
    EXPECT_TRUE(resolveColorimetry({V4L2_COLORSPACE_SRGB, 0, 0, 0}, true).fullRange);
    EXPECT_TRUE(resolveColorimetry({V4L2_COLORSPACE_JPEG, 0, 0, 0}, false).fullRange);
    EXPECT_TRUE(resolveColorimetry({V4L2_COLORSPACE_REC709, 0, 0, V4L2_QUANTIZATION_FULL_RANGE}, false).fullRange);
    EXPECT_FALSE(resolveColorimetry({V4L2_COLORSPACE_SRGB, 0, 0, V4L2_QUANTIZATION_LIM_RANGE}, true).fullRange);
}
