#include "display/render/FrameLayout.h"

#include "platform/video/FourCharCode.h"

#include <gtest/gtest.h>

namespace vidmira {
namespace {

using platform::VideoFrame;
namespace pf = platform::pixelformat;

TEST(FrameLayoutTest, UploadKind)
{
    EXPECT_EQ(frameUploadKind(pf::bgra, 1), FrameUploadKind::bgra);
    EXPECT_EQ(frameUploadKind(pf::nv12, 2), FrameUploadKind::biPlanarYuv);
    EXPECT_EQ(frameUploadKind(pf::nv12, 1), FrameUploadKind::unsupported);
    EXPECT_EQ(frameUploadKind(pf::yuyv, 1), FrameUploadKind::unsupported);
    EXPECT_EQ(chromaWidth(1919), 959);
    EXPECT_EQ(chromaHeight(1079), 539);
}

TEST(FrameLayoutTest, TextureWithoutAreaIsRefusedWithItsSize)
{
    struct Case {
        int width, height;
        const char* problem;
    } cases[] = {
        {0, 720, "❌ Final texture validation failed - invalid dimensions: 0x720"},
        {1280, 0, "❌ Final texture validation failed - invalid dimensions: 1280x0"},
        {0, 0, "❌ Final texture validation failed - invalid dimensions: 0x0"},
        {1, 1, nullptr},
        {1920, 1080, nullptr},
    };
    for (const auto& c : cases) {
        const auto problem = textureDimensionsProblem(c.width, c.height);
        if (c.problem)
            EXPECT_EQ(problem, QString::fromUtf8(c.problem)) << c.width << 'x' << c.height;
        else
            EXPECT_FALSE(problem) << c.width << 'x' << c.height;
    }
}

TEST(FrameLayoutTest, StrideAndRowChecks)
{
    struct Case {
        const char* what;
        std::shared_ptr<VideoFrame> frame;
        bool fits;
    } cases[] = {
        {"packed BGRA", VideoFrame::allocate(64, 32, pf::bgra, 256), true},
        {"padded BGRA", VideoFrame::allocate(64, 32, pf::bgra, 300), true},
        {"BGRA stride short of a row", VideoFrame::allocate(64, 32, pf::bgra, 255), false},
        {"BGRA with too few rows", VideoFrame::allocate(64, 32, pf::bgra, {{256, 31}}), false},
        {"NV12", VideoFrame::allocate(64, 32, pf::nv12, {{64, 32}, {64, 16}}), true},
        {"odd NV12", VideoFrame::allocate(63, 31, pf::nv12, {{63, 31}, {62, 15}}), true},
        {"NV12 luma stride short", VideoFrame::allocate(64, 32, pf::nv12, {{63, 32}, {64, 16}}), false},
        {"NV12 chroma rows short", VideoFrame::allocate(64, 32, pf::nv12, {{64, 32}, {64, 15}}), false},
        {"NV12 chroma stride short", VideoFrame::allocate(64, 32, pf::nv12, {{64, 32}, {62, 16}}), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(!frameLayoutProblem(*c.frame).has_value(), c.fits) << c.what;
    const auto problem = frameLayoutProblem(*VideoFrame::allocate(64, 32, pf::bgra, 255));
    ASSERT_TRUE(problem);
    EXPECT_EQ(*problem,
              QStringLiteral("❌ Frame not drawn: plane 0 has stride 255 and 32 rows, a 64x32 picture needs 256 and 32"));
}

} // namespace
} // namespace vidmira
