#include "foundation/Console.h"
#include "capture/CaptureDeviceFormat.h"
#include "capture/CaptureModeOrder.h"
#include "capture/CaptureModeText.h"
#include "capture/PixelFormatText.h"
#include "platform/video/simulated/SimulatedFormats.h"
#include "tests/support/LocaleGuard.h"

#include "platform/video/FourCharCode.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace vidmira;
using namespace vidmira::platform;
using simulated::fixedRate;
using simulated::rateRange;

namespace {

constexpr std::uint32_t code420v = fourCharCode("420v");

CaptureFormatPtr makeFormat(int width, int height, std::uint32_t code, std::vector<FrameRateRange> ranges,
                            std::vector<FormatExtension> extensions = {})
{
    auto description = simulated::format(width, height, code, std::move(ranges));
    description.extensions = std::move(extensions);
    return std::make_shared<const CaptureFormat>(description);
}

std::vector<double> ratesOf(const std::vector<CaptureDeviceFormat>& modes)
{
    std::vector<double> rates;
    for (const auto& mode : modes)
        rates.push_back(mode.frameRate);
    return rates;
}

FormatExtension decompressedFrom(std::int64_t code)
{
    return {formatextension::decompressedFromFormatType, std::to_string(code), code};
}

} // namespace

TEST(CaptureModes, FrameRateExpansion)
{
    struct Case {
        const char* name;
        std::vector<FrameRateRange> ranges;
        std::vector<double> rates;
    };
    const Case cases[] = {
        {"low minimum is not offered", {rateRange(1, 30)}, {30, 25, 24}},
        {"wide range", {rateRange(10, 60)}, {60, 50, 48, 30, 25, 24, 10}},
        {"fractional rate alone", {fixedRate(29.97)}, {29.97}},
        {"near rates that differ", {fixedRate(59.94), fixedRate(60)}, {60, 59.94}},
        {"near rates that merge, higher stays", {fixedRate(30), fixedRate(30.005)}, {30.005}},
        {"standard rate dropped beside a near one", {rateRange(100, 100.005)}, {100.005}},
        {"no ranges, no modes", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto modes = CaptureDeviceFormat::selections(makeFormat(1920, 1080, code420v, c.ranges));
        EXPECT_EQ(ratesOf(modes), c.rates);
    }
}

TEST(CaptureModes, FieldsCoverEveryRangeAndTheIdIsLocaleFree)
{
    const auto format = makeFormat(1920, 1080, code420v, {fixedRate(59.94), rateRange(10, 30)});
    const CaptureDeviceFormat best(format);
    EXPECT_DOUBLE_EQ(best.maxFrameRate, 59.94);
    EXPECT_DOUBLE_EQ(best.minFrameRate, 10);
    EXPECT_DOUBLE_EQ(best.frameRate, 59.94);

    const CaptureDeviceFormat noRanges(makeFormat(640, 480, code420v, {}));
    EXPECT_EQ(noRanges.frameRate, 0);
    EXPECT_EQ(noRanges.maxFrameRate, 0);

    vidmira::testing::GermanLocale german;
    EXPECT_EQ(best.id(), "1920x1080-59.940-875704438");
    EXPECT_EQ(label(best), QString::fromUtf8("1920x1080 @ 59.94fps \u2022 420v"));
    EXPECT_EQ(detailedLabel(best), QString::fromUtf8("1920x1080 \u2022 FPS: 59.94 \u2022 420v '420v'"));
    EXPECT_EQ(formattedFPS(29.97), "29.97");
}

TEST(CaptureModes, EqualityIsByIdAlone)
{
    const auto a = makeFormat(1920, 1080, code420v, {fixedRate(30)});
    const auto b = makeFormat(1920, 1080, code420v, {rateRange(10, 60)});
    EXPECT_EQ(CaptureDeviceFormat(a, 29.9996), CaptureDeviceFormat(b, 30.0004));
    EXPECT_EQ(std::hash<CaptureDeviceFormat>()(CaptureDeviceFormat(a, 29.9996)),
              std::hash<CaptureDeviceFormat>()(CaptureDeviceFormat(b, 30.0004)));
    EXPECT_FALSE(CaptureDeviceFormat(a, 30) == CaptureDeviceFormat(a, 29.97));
}

TEST(CaptureModes, FormattedFPS)
{
    struct Case {
        double rate;
        const char* text;
    };
    const Case cases[] = {
        {59.996, "60"}, {29.97, "29.97"}, {0.5, "0.50"}, {120, "120"}, {-2.5, "-2.50"}, {-2.996, "-3"},
        {9e18, "9000000000000000000"}, {1e19, "10000000000000000000.00"},
        {std::numeric_limits<double>::infinity(), "inf"}, {std::nan(""), "nan"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formattedFPS(c.rate), c.text) << c.rate;
}

TEST(CaptureModes, LabelsAndTheirFailure)
{
    const CaptureDeviceFormat yuvs(makeFormat(1280, 720, fourCharCode("yuvs"), {fixedRate(30)}));
    EXPECT_EQ(label(yuvs), QString::fromUtf8("1280x720 @ 30fps \u2022 yuvs"));

    const CaptureDeviceFormat withExtensions(makeFormat(1280, 720, fourCharCode("2vuy"), {fixedRate(30)},
                                                        {decompressedFrom(fourCharCode("dmb1")), {"", "", {}},
                                                         {"Colorimetry", "BT.709", {}}}),
                                             30);
    EXPECT_EQ(detailedLabel(withExtensions),
              QString::fromUtf8("1280x720 \u2022 FPS: 30.00 \u2022 MJPG/2vuy '2vuy' \u2022   - DecompressedFromFormatType: "
                                "1684890161 \u2022   - Colorimetry: BT.709"));

    Console::resetForTesting();
    const CaptureDeviceFormat invalid(std::make_shared<const CaptureFormat>(simulated::formatWithoutDescription()));
    EXPECT_EQ(label(invalid), "Invalid Format");
    ASSERT_EQ(Console::recentLogLines(1).size(), 1);
    EXPECT_TRUE(Console::recentLogLines(1).front().endsWith("⚠️ Skipped invalid format description in label(for:)"));
}

TEST(CaptureModes, PixelFormatTextsAndPriorities)
{
    EXPECT_EQ(stringForFourCharCode(code420v), "420v");
    const QString withZero = stringForFourCharCode(0x41004243);
    ASSERT_EQ(withZero.size(), 4);
    EXPECT_EQ(withZero[1], QChar(0));
    EXPECT_EQ(stringForFourCharCode(0xE9414243)[0], QChar(0xE9));

    struct Case {
        std::uint32_t code;
        std::vector<FormatExtension> extensions;
        const char* text;
        int priority;
    };
    const Case cases[] = {
        {fourCharCode("yuvs"), {}, "yuvs", 0},
        {fourCharCode("YUY2"), {}, "YUY2", 0},
        {pixelformat::yuyv, {}, "YUYV", 0},
        {code420v, {}, "420v", 1},
        {pixelformat::nv12, {}, "NV12", 1},
        {pixelformat::mjpg, {}, "MJPG", 2},
        {fourCharCode("avc1"), {}, "avc1", 3},
        {fourCharCode("2vuy"), {}, "2vuy", 4},
        {fourCharCode("dmb1"), {}, "dmb1", 4},
        {fourCharCode("2vuy"), {decompressedFrom(fourCharCode("dmb1"))}, "MJPG/2vuy", 2},
        {fourCharCode("2vuy"), {decompressedFrom(fourCharCode("H264"))}, "H264/2vuy", 3},
        {fourCharCode("2vuy"), {decompressedFrom(-1)}, "2vuy", 4},
        {fourCharCode("2vuy"), {decompressedFrom(std::int64_t(1) << 32)}, "2vuy", 4},
        {fourCharCode("2vuy"), {{formatextension::decompressedFromFormatType, "dmb1", {}}}, "2vuy", 4},
    };
    for (const auto& c : cases) {
        const auto format = makeFormat(8, 8, c.code, {fixedRate(30)}, c.extensions);
        EXPECT_EQ(fourcc(*format), c.text);
        EXPECT_EQ(fourccPriority(fourcc(*format)), c.priority) << c.text;
    }
}

TEST(CaptureModes, ModeOrder)
{
    const auto mode = [](int w, int h, std::uint32_t code, double rate, std::vector<FormatExtension> ext = {}) {
        return CaptureDeviceFormat(makeFormat(w, h, code, {rateRange(1, 240)}, std::move(ext)), rate);
    };
    const auto mjpg2vuy = [&](double rate) {
        return mode(1920, 1080, fourCharCode("2vuy"), rate, {decompressedFrom(fourCharCode("dmb1"))});
    };
    struct Case {
        const char* name;
        CaptureDeviceFormat first;
        CaptureDeviceFormat second;
    };
    const Case cases[] = {
        {"area first", mode(1920, 1080, code420v, 30), mode(1280, 720, code420v, 120)},
        {"then rate", mode(1920, 1080, code420v, 60), mode(1920, 1080, code420v, 30)},
        {"rates within 0.01 tie, priority decides", mode(1920, 1080, code420v, 30), mjpg2vuy(30.005)},
        {"then text", mode(1920, 1080, fourCharCode("420f"), 30), mode(1920, 1080, code420v, 30)},
        {"digits before capitals", mode(1920, 1080, code420v, 30), mode(1920, 1080, pixelformat::nv12, 30)},
        {"area beyond 32 bits", mode(70000, 70000, code420v, 30), mode(65536, 65535, code420v, 30)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(modeSortsBefore(c.first, c.second));
        EXPECT_FALSE(modeSortsBefore(c.second, c.first));
    }
    const auto same = mode(1920, 1080, code420v, 30);
    EXPECT_FALSE(modeSortsBefore(same, same));
}

TEST(CaptureModes, SortingACycleFinishesWithAPermutation)
{
    // 30.000 ~ 30.008 ~ 30.016 are "equal" pairwise by rate, but 30.000 and 30.016 are not:
    // with the codes chosen, a < b < c < a, a cycle that std::sort may not be given.
    const auto mode = [](std::uint32_t code, double rate) {
        return CaptureDeviceFormat(makeFormat(1920, 1080, code, {rateRange(1, 60)}), rate);
    };
    std::vector<CaptureDeviceFormat> modes;
    for (int i = 0; i < 40; ++i) {
        modes.push_back(mode(pixelformat::mjpg, 30.016));
        modes.push_back(mode(code420v, 30.008));
        modes.push_back(mode(fourCharCode("yuvs"), 30.000));
        modes.push_back(mode(code420v, 24 + i * 0.004));
    }
    ASSERT_TRUE(modeSortsBefore(modes[2], modes[1]));
    ASSERT_TRUE(modeSortsBefore(modes[1], modes[0]));
    ASSERT_TRUE(modeSortsBefore(modes[0], modes[2]));

    auto sorted = modes;
    sortModesBestFirst(sorted);
    ASSERT_EQ(sorted.size(), modes.size());
    auto ids = [](const std::vector<CaptureDeviceFormat>& list) {
        std::vector<QString> out;
        for (const auto& m : list)
            out.push_back(m.id());
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(ids(sorted), ids(modes));
}

TEST(CaptureModes, MatchingARememberedMode)
{
    const auto format = makeFormat(1920, 1080, code420v, {rateRange(1, 120)});
    const auto other = makeFormat(1280, 720, code420v, {rateRange(1, 120)});
    const std::vector<CaptureDeviceFormat> modes{{other, 60}, {format, 60}, {format, 50}, {format, 30}};
    PreferredVideoMode remembered{"dev", "Device", 1920, 1080, code420v, 59.94};
    ASSERT_TRUE(selectionMatching(remembered, modes));
    EXPECT_DOUBLE_EQ(selectionMatching(remembered, modes)->frameRate, 60);

    const std::vector<CaptureDeviceFormat> tie{{format, 61}, {format, 59}};
    remembered.frameRate = 60;
    EXPECT_DOUBLE_EQ(selectionMatching(remembered, tie)->frameRate, 61);

    remembered.pixelFormat = pixelformat::nv12;
    EXPECT_FALSE(selectionMatching(remembered, modes));
}
