#include "platform/video/FourCharCode.h"
#include "platform/video/v4l2/BgraConverter.h"
#include "tests/platform/v4l2/TestPictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <linux/videodev2.h>
#include <turbojpeg.h>

#include <string>

using namespace vidmira::platform;
using namespace vidmira::platform::v4l2;
using namespace vidmira::testing;

namespace {

// A stated tolerance per 8-bit channel for the fixed-point YUV conversions and the JPEG
// round trip (quality 95 on solid areas).
constexpr int yuvTolerance = 4;
constexpr int jpegTolerance = 6;

struct Yuv {
    std::uint8_t y, u, v;
};

// The quadrant colours (red, green, blue, white) in the given matrix and range.
struct YuvQuadrants {
    Yuv red, green, blue, white;
    Yuv at(int x, int y, int width, int height) const
    {
        const bool right = x >= width / 2, bottom = y >= height / 2;
        return !right ? (!bottom ? red : blue) : (!bottom ? green : white);
    }
};

constexpr YuvQuadrants bt601Limited{{81, 90, 240}, {145, 54, 34}, {41, 240, 110}, {235, 128, 128}};
constexpr YuvQuadrants bt709Limited{{63, 102, 240}, {173, 42, 26}, {32, 240, 118}, {235, 128, 128}};
constexpr YuvQuadrants bt601Full{{76, 85, 255}, {150, 44, 21}, {29, 255, 107}, {255, 128, 128}};

std::vector<std::uint8_t> packed422(const YuvQuadrants& q, int width, int height, bool yuyv)
{
    std::vector<std::uint8_t> bytes;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; x += 2) {
            const Yuv c = q.at(x, y, width, height);
            if (yuyv)
                bytes.insert(bytes.end(), {c.y, c.u, c.y, c.v});
            else
                bytes.insert(bytes.end(), {c.u, c.y, c.v, c.y});
        }
    return bytes;
}

std::vector<std::uint8_t> nv12(const YuvQuadrants& q, int width, int height)
{
    std::vector<std::uint8_t> bytes;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bytes.push_back(q.at(x, y, width, height).y);
    for (int y = 0; y < height; y += 2)
        for (int x = 0; x < width; x += 2) {
            const Yuv c = q.at(x, y, width, height);
            bytes.insert(bytes.end(), {c.u, c.v});
        }
    return bytes;
}

} // namespace

TEST(BgraConverter, DecodesAJpegIntoBgraWithTheSourceColourTags)
{
    const auto jpeg = quadrantJpeg(64, 48);
    BgraConverter converter;
    SourceLayout layout{V4L2_PIX_FMT_MJPEG, 64, 48, 0, {V4L2_COLORSPACE_SRGB, 0, 0, 0}};
    // The same converter decodes frame after frame with its one decompressor.
    for (int round = 0; round < 3; ++round) {
        auto result = converter.convert(jpeg.data(), jpeg.size(), layout);
        ASSERT_EQ(result.status, BgraConverter::Status::converted);
        EXPECT_EQ(result.frame->pixelFormat(), pixelformat::bgra);
        EXPECT_EQ(result.frame->width(), 64);
        EXPECT_EQ(result.frame->height(), 48);
        EXPECT_LE(largestQuadrantError(*result.frame, 8), jpegTolerance);
        EXPECT_EQ(result.frame->colorTags().primaries, "ITU_R_709_2");
        EXPECT_EQ(result.frame->colorTags().transferFunction, "sRGB");
    }
}

TEST(BgraConverter, DecodesJpegsOfEverySubsamplingDevicesSend)
{
    // UVC devices mostly send 4:2:2, some 4:2:0; sizes that are no multiple of the 16-line
    // block (1080 is one) end in a partial block row.
    struct Case {
        int subsampling;
        int width, height;
    };
    BgraConverter converter;
    for (const auto& c : {Case{TJSAMP_422, 64, 48}, Case{TJSAMP_422, 96, 60}, Case{TJSAMP_420, 96, 60},
                          Case{TJSAMP_444, 64, 48}}) {
        SCOPED_TRACE(::testing::Message() << "subsampling " << c.subsampling << " " << c.width << "x" << c.height);
        const auto jpeg = quadrantJpeg(c.width, c.height, c.subsampling);
        auto result = converter.convert(jpeg.data(), jpeg.size(), {V4L2_PIX_FMT_MJPEG, 1920, 1080, 0, {}});
        ASSERT_EQ(result.status, BgraConverter::Status::converted);
        EXPECT_EQ(result.frame->width(), c.width);
        EXPECT_EQ(result.frame->height(), c.height);
        EXPECT_LE(largestQuadrantError(*result.frame, 8), jpegTolerance);
    }
}

TEST(BgraConverter, DecodesMotionJpegWithoutHuffmanTables)
{
    // Many UVC devices leave the Huffman tables out of each frame and rely on the standard
    // ones; take the DHT segments out of an encoded frame to make such a frame.
    const auto jpeg = quadrantJpeg(64, 48);
    std::vector<std::uint8_t> stripped(jpeg.begin(), jpeg.begin() + 2);
    std::size_t at = 2;
    bool removed = false;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA) {
        const std::size_t length = (std::size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]) + 2;
        if (jpeg[at + 1] == 0xC4)
            removed = true;
        else
            stripped.insert(stripped.end(), jpeg.begin() + std::ptrdiff_t(at), jpeg.begin() + std::ptrdiff_t(at + length));
        at += length;
    }
    stripped.insert(stripped.end(), jpeg.begin() + std::ptrdiff_t(at), jpeg.end());
    ASSERT_TRUE(removed);
    BgraConverter converter;
    auto result = converter.convert(stripped.data(), stripped.size(), {V4L2_PIX_FMT_MJPEG, 64, 48, 0, {}});
    ASSERT_EQ(result.status, BgraConverter::Status::converted);
    EXPECT_LE(largestQuadrantError(*result.frame, 8), jpegTolerance);
}

TEST(BgraConverter, TakesTheSizeFromTheJpegItself)
{
    const auto jpeg = quadrantJpeg(32, 16);
    BgraConverter converter;
    auto result = converter.convert(jpeg.data(), jpeg.size(), {V4L2_PIX_FMT_MJPEG, 1920, 1080, 0, {}});
    ASSERT_EQ(result.status, BgraConverter::Status::converted);
    EXPECT_EQ(result.frame->width(), 32);
    EXPECT_EQ(result.frame->height(), 16);
}

TEST(BgraConverter, RejectsCorruptJpegs)
{
    const auto jpeg = quadrantJpeg(64, 48);
    auto truncated = std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(jpeg.size() / 2));
    auto garbage = std::vector<std::uint8_t>(200, 0x5A);
    auto damagedHeader = jpeg;
    damagedHeader[0] = 0x00; // no start-of-image marker
    BgraConverter converter;
    for (const auto* bytes : {&truncated, &garbage, &damagedHeader}) {
        auto result = converter.convert(bytes->data(), bytes->size(), {V4L2_PIX_FMT_MJPEG, 64, 48, 0, {}});
        EXPECT_EQ(result.status, BgraConverter::Status::corrupt);
        EXPECT_EQ(result.frame, nullptr);
    }
    // A corrupt frame leaves the decompressor fit for the next one.
    EXPECT_EQ(converter.convert(jpeg.data(), jpeg.size(), {V4L2_PIX_FMT_MJPEG, 64, 48, 0, {}}).status,
              BgraConverter::Status::converted);
}

TEST(BgraConverter, DeliversJpegsPaddedBeforeTheirEndMarker)
{
    // Padding before the end-of-image marker draws a decoder warning, not a damaged picture.
    auto padded = quadrantJpeg(64, 48);
    ASSERT_GE(padded.size(), 2u);
    padded.insert(padded.end() - 2, std::size_t(256), std::uint8_t(0x00));
    BgraConverter converter;
    const auto result = converter.convert(padded.data(), padded.size(), {V4L2_PIX_FMT_MJPEG, 64, 48, 0, {}});
    ASSERT_EQ(result.status, BgraConverter::Status::converted);
    ASSERT_NE(result.frame, nullptr);
    const auto clean = quadrantJpeg(64, 48);
    const auto reference = converter.convert(clean.data(), clean.size(), {V4L2_PIX_FMT_MJPEG, 64, 48, 0, {}});
    ASSERT_NE(reference.frame, nullptr);
    EXPECT_EQ(std::memcmp(result.frame->plane(0), reference.frame->plane(0), 64 * 48 * 4), 0);
}

TEST(BgraConverter, ConvertsRawYuvWithTheMatrixAndRangeTheDriverReports)
{
    struct Case {
        std::string name;
        std::uint32_t fourcc;
        V4l2Colorimetry colorimetry;
        const YuvQuadrants* colours;
    };
    const std::vector<Case> cases = {
        {"YUYV, sRGB defaults: BT.601 limited", V4L2_PIX_FMT_YUYV, {V4L2_COLORSPACE_SRGB, 0, 0, 0}, &bt601Limited},
        {"UYVY, sRGB defaults", V4L2_PIX_FMT_UYVY, {V4L2_COLORSPACE_SRGB, 0, 0, 0}, &bt601Limited},
        {"YUYV, Rec. 709 limited", V4L2_PIX_FMT_YUYV, {V4L2_COLORSPACE_REC709, 0, 0, 0}, &bt709Limited},
        {"YUYV, BT.601 full range", V4L2_PIX_FMT_YUYV,
         {V4L2_COLORSPACE_SRGB, 0, V4L2_YCBCR_ENC_601, V4L2_QUANTIZATION_FULL_RANGE}, &bt601Full},
        {"NV12, sRGB defaults", V4L2_PIX_FMT_NV12, {V4L2_COLORSPACE_SRGB, 0, 0, 0}, &bt601Limited},
        {"NV12, Rec. 709 limited", V4L2_PIX_FMT_NV12, {V4L2_COLORSPACE_REC709, 0, 0, 0}, &bt709Limited},
    };
    const int width = 64, height = 32;
    BgraConverter converter;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = c.fourcc == V4L2_PIX_FMT_NV12
            ? nv12(*c.colours, width, height)
            : packed422(*c.colours, width, height, c.fourcc == V4L2_PIX_FMT_YUYV);
        auto result = converter.convert(bytes.data(), bytes.size(), {c.fourcc, width, height, 0, c.colorimetry});
        ASSERT_EQ(result.status, BgraConverter::Status::converted);
        EXPECT_LE(largestQuadrantError(*result.frame, 0), yuvTolerance);
    }
}

// Exact arithmetic from the matrix's luma weights, rounded and clamped.
std::array<int, 3> exactBgr(double kr, double kb, bool fullRange, int y, int cb, int cr)
{
    const double luma = fullRange ? y : (y - 16) * 255.0 / 219.0;
    const double scale = fullRange ? 255.0 / 255.0 : 255.0 / 224.0;
    const double pb = (cb - 128) * scale, pr = (cr - 128) * scale;
    const double kg = 1 - kr - kb;
    const double r = luma + 2 * (1 - kr) * pr;
    const double b = luma + 2 * (1 - kb) * pb;
    const double g = luma - (2 * (1 - kb) * kb / kg) * pb - (2 * (1 - kr) * kr / kg) * pr;
    auto level = [](double v) { return int(std::lround(std::clamp(v, 0.0, 255.0))); };
    return {level(b), level(g), level(r)};
}

TEST(BgraConverter, RawYuvOfTheOtherMatricesMatchesExactArithmeticWithinThreeLevels)
{
    struct Case {
        std::string name;
        std::uint32_t fourcc;
        V4l2Colorimetry colorimetry;
        double kr, kb;
        bool fullRange;
    };
    const std::vector<Case> cases = {
        {"YUYV, BT.709 limited", V4L2_PIX_FMT_YUYV, {V4L2_COLORSPACE_REC709, 0, 0, 0}, 0.2126, 0.0722, false},
        {"UYVY, BT.709 limited", V4L2_PIX_FMT_UYVY, {V4L2_COLORSPACE_REC709, 0, 0, 0}, 0.2126, 0.0722, false},
        {"YUYV, BT.709 full range", V4L2_PIX_FMT_YUYV,
         {V4L2_COLORSPACE_REC709, 0, V4L2_YCBCR_ENC_709, V4L2_QUANTIZATION_FULL_RANGE}, 0.2126, 0.0722, true},
        {"UYVY, BT.709 full range", V4L2_PIX_FMT_UYVY,
         {V4L2_COLORSPACE_REC709, 0, V4L2_YCBCR_ENC_709, V4L2_QUANTIZATION_FULL_RANGE}, 0.2126, 0.0722, true},
        {"UYVY, BT.2020 limited", V4L2_PIX_FMT_UYVY, {V4L2_COLORSPACE_BT2020, 0, 0, 0}, 0.2627, 0.0593, false},
        {"YUYV, SMPTE 240M limited", V4L2_PIX_FMT_YUYV, {V4L2_COLORSPACE_SMPTE240M, 0, 0, 0}, 0.212, 0.087, false},
        {"YUYV, BT.601 full range", V4L2_PIX_FMT_YUYV,
         {V4L2_COLORSPACE_SRGB, 0, V4L2_YCBCR_ENC_601, V4L2_QUANTIZATION_FULL_RANGE}, 0.299, 0.114, true},
    };
    // Every pixel pair one known colour: dark to bright luma across the chroma plane's
    // corners, edges and centre, saturated blues and reds included, and the ends of the
    // ranges. A full 1080p row, so the converters' wide vector paths run; a row whose end
    // the vector steps do not reach, with padding after it; and one too short for them.
    std::vector<std::array<int, 3>> colours;
    for (int y : {0, 16, 40, 90, 128, 180, 235, 255})
        for (int cb : {0, 16, 60, 128, 196, 240, 255})
            for (int cr : {0, 16, 60, 128, 196, 240, 255})
                colours.push_back({y, cb, cr});
    struct Layout {
        int width, padding;
    };
    const Layout layouts[] = {{1920, 0}, {1918, 36}, {6, 0}};
    const int height = 2;
    BgraConverter converter;
    for (const auto& c : cases)
        for (const Layout layout : layouts) {
            SCOPED_TRACE(c.name + ", " + std::to_string(layout.width) + " wide");
            const int width = layout.width;
            std::vector<std::uint8_t> bytes;
            for (int row = 0; row < height; ++row) {
                for (int pair = 0; pair < width / 2; ++pair) {
                    auto [y, cb, cr] = colours[std::size_t(pair + row * 7) % colours.size()];
                    auto [yy, u, v] = std::array<std::uint8_t, 3>{std::uint8_t(y), std::uint8_t(cb), std::uint8_t(cr)};
                    if (c.fourcc == V4L2_PIX_FMT_YUYV)
                        bytes.insert(bytes.end(), {yy, u, yy, v});
                    else
                        bytes.insert(bytes.end(), {u, yy, v, yy});
                }
                bytes.insert(bytes.end(), std::size_t(layout.padding), 0xEE);
            }
            auto result = converter.convert(
                bytes.data(), bytes.size(),
                {c.fourcc, std::uint32_t(width), height, std::uint32_t(width * 2 + layout.padding), c.colorimetry});
            ASSERT_EQ(result.status, BgraConverter::Status::converted);
            int worst = 0;
            for (int row = 0; row < height; ++row)
                for (int x = 0; x < width; ++x) {
                    auto [y, cb, cr] = colours[std::size_t(x / 2 + row * 7) % colours.size()];
                    const auto expected = exactBgr(c.kr, c.kb, c.fullRange, y, cb, cr);
                    const std::uint8_t* pixel =
                        result.frame->plane(0) + std::size_t(row) * result.frame->stride(0) + 4 * x;
                    for (int k = 0; k < 3; ++k)
                        worst = std::max(worst, std::abs(int(pixel[k]) - expected[std::size_t(k)]));
                    EXPECT_EQ(pixel[3], 255);
                }
            EXPECT_LE(worst, 3);
        }
}

TEST(BgraConverter, HonoursTheDriversLineStride)
{
    const int width = 16, height = 8, stride = 48; // 16 bytes of padding per line
    auto tight = packed422(bt601Limited, width, height, true);
    std::vector<std::uint8_t> padded;
    for (int y = 0; y < height; ++y) {
        padded.insert(padded.end(), tight.begin() + y * width * 2, tight.begin() + (y + 1) * width * 2);
        padded.insert(padded.end(), stride - width * 2, 0xEE);
    }
    BgraConverter converter;
    auto result = converter.convert(padded.data(), padded.size(),
                                    {V4L2_PIX_FMT_YUYV, width, height, stride, {V4L2_COLORSPACE_SRGB, 0, 0, 0}});
    ASSERT_EQ(result.status, BgraConverter::Status::converted);
    EXPECT_LE(largestQuadrantError(*result.frame, 0), yuvTolerance);
}

TEST(BgraConverter, RefusesShortRawBuffersAndUnknownFormats)
{
    BgraConverter converter;
    std::vector<std::uint8_t> shortBuffer(64 * 32 * 2 - 1, 128);
    std::vector<std::uint8_t> lumaOnly(64 * 32, 128);
    EXPECT_EQ(converter.convert(shortBuffer.data(), shortBuffer.size(), {V4L2_PIX_FMT_YUYV, 64, 32, 0, {}}).status,
              BgraConverter::Status::corrupt);
    EXPECT_EQ(converter.convert(lumaOnly.data(), lumaOnly.size(), {V4L2_PIX_FMT_NV12, 64, 32, 0, {}}).status,
              BgraConverter::Status::corrupt);
    EXPECT_EQ(converter.convert(shortBuffer.data(), shortBuffer.size(), {V4L2_PIX_FMT_H264, 64, 32, 0, {}}).status,
              BgraConverter::Status::unsupported);
    EXPECT_FALSE(BgraConverter::canConvert(V4L2_PIX_FMT_H264));
    EXPECT_TRUE(BgraConverter::canConvert(V4L2_PIX_FMT_MJPEG));
}
