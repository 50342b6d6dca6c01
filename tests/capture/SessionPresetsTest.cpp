#include "foundation/CaptureEngineError.h"
#include "capture/SessionPresets.h"
#include "platform/video/CaptureSessionPreset.h"
#include "platform/video/simulated/SimulatedFormats.h"
#include "tests/support/LocaleGuard.h"

#include "platform/video/FourCharCode.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace vidmira;
using namespace vidmira::platform;
namespace preset = vidmira::platform::sessionpreset;

namespace {

CaptureFormat formatOf(int width, int height, std::vector<FrameRateRange> ranges = {simulated::fixedRate(30)})
{
    return CaptureFormat(simulated::format(width, height, pixelformat::yuyv, std::move(ranges)));
}

} // namespace

TEST(SessionPresets, PresetsFollowTheSize)
{
    struct Case {
        int width;
        int height;
        std::vector<std::string> presets;
    };
    const Case cases[] = {
        {352, 288, {preset::size352x288, preset::high}},      {640, 480, {preset::size640x480, preset::high}},
        {960, 540, {preset::size960x540, preset::high}},      {1280, 720, {preset::size1280x720, preset::high}},
        {1920, 1080, {preset::size1920x1080, preset::high}}, {3840, 2160, {preset::size3840x2160, preset::high}},
        {1024, 768, {preset::high}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(preferredSessionPresets(formatOf(c.width, c.height)), c.presets) << c.width;
}

TEST(SessionPresets, FrameDurationOfARate)
{
    const auto range = simulated::rateRange(1, 60);
    const auto format = formatOf(1920, 1080, {range});
    struct Case {
        double rate;
        std::optional<MediaDuration> duration;
    };
    const Case cases[] = {
        {60, range.minFrameDuration},
        {60.005, range.minFrameDuration},
        {1, range.maxFrameDuration},
        {59.94, MediaDuration{16683, 1'000'000}},
        {61, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(frameDuration(format, c.rate), c.duration) << c.rate;

    // The first range that holds the rate decides, even when a later one fits better.
    const auto twoRanges = formatOf(1920, 1080, {simulated::rateRange(20, 40), simulated::fixedRate(30)});
    EXPECT_EQ(frameDuration(twoRanges, 30), (MediaDuration{33333, 1'000'000}));
    EXPECT_FALSE(frameDuration(formatOf(640, 480, {}), 30));
}

TEST(CaptureEngineError, MessagesOfTheCaptureSessionDomain)
{
    // The platform's text follows the C library's messages, so read it before the locale changes.
    const auto busy = CaptureEngineError::fromPlatform(captureErrorFromErrno(EBUSY));
    EXPECT_EQ(busy.fullDescription(), "errno (code 16): Device or resource busy");

    vidmira::testing::GermanLocale german;
    struct Case {
        CaptureEngineError error;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {CaptureEngineError::sessionRejected("Cam"), 1, "The capture session rejected Cam."},
        {CaptureEngineError::recordingInProgress(), 2, "Stop recording before changing the capture device or format."},
        {CaptureEngineError::unsupportedFrameRate(60), 3, "60.0 FPS is not supported by the selected format."},
        {CaptureEngineError::unsupportedFrameRate(59.94), 3, "59.94 FPS is not supported by the selected format."},
        {CaptureEngineError::unsupportedFrameRate(1.0 / 3), 3,
         "0.3333333333333333 FPS is not supported by the selected format."},
        {CaptureEngineError::frameRateNoLongerSupported(), 4, "Selected FPS is no longer supported."},
        {CaptureEngineError::noCaptureModes("Cam"), 5, "No capture modes are available for Cam."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.domain(), "Vidmira.CaptureSession");
        EXPECT_EQ(c.error.code(), c.code);
        EXPECT_EQ(c.error.localizedDescription(), c.message);
    }
    EXPECT_EQ(CaptureEngineError::sessionRejected("Cam").fullDescription(),
              "Vidmira.CaptureSession (code 1): The capture session rejected Cam.");
}
