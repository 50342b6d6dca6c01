#include "capture/CaptureModeDescription.h"

#include "platform/video/FourCharCode.h"
#include "platform/video/simulated/SimulatedFormats.h"
#include "tests/support/LocaleGuard.h"

#include <gtest/gtest.h>

namespace vidmira {
namespace {

TEST(CaptureModeDescription, RateSizeAndWhatTheDeviceReports)
{
    using namespace platform::simulated;
    const platform::CaptureFormat mode(format(1280, 720, platform::pixelformat::bgra, {fixedRate(60)}));
    struct Case {
        double rate;
        std::optional<QSize> delivered;
        const char* text;
    };
    const Case cases[] = {
        {60, std::nullopt, "1280 × 720 @ 60 FPS • BGRA"},
        {59.94, std::nullopt, "1280 × 720 @ 59.94 FPS • BGRA"},
        {59.996, std::nullopt, "1280 × 720 @ 60 FPS • BGRA"},
        {60, QSize(1280, 720), "1280 × 720 @ 60 FPS • BGRA"},
        {60, QSize(1920, 1080), "1920 × 1080 @ 60 FPS • BGRA (device reports 1280 × 720)"},
        {59.94, QSize(1280, 1080), "1280 × 1080 @ 59.94 FPS • BGRA (device reports 1280 × 720)"},
        {60, QSize(0, 0), "1280 × 720 @ 60 FPS • BGRA"},
        {60, QSize(1920, -1), "1280 × 720 @ 60 FPS • BGRA"},
    };
    testing::GermanLocale german;
    for (const auto& c : cases)
        EXPECT_EQ(captureModeDescription(mode, c.rate, c.delivered), QString::fromUtf8(c.text)) << c.text;
    EXPECT_EQ(captureModeDescription(mode, 59.94), QString::fromUtf8("1280 × 720 @ 59.94 FPS • BGRA"));
}

} // namespace
} // namespace vidmira
