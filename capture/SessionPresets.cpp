#include "capture/SessionPresets.h"

#include "platform/video/CaptureSessionPreset.h"

#include <cmath>

namespace vidmira {

std::string dimensionSessionPreset(const platform::CaptureFormat& format)
{
    namespace preset = platform::sessionpreset;
    struct Entry {
        int width;
        int height;
        const char* preset;
    };
    static constexpr Entry table[] = {
        {352, 288, preset::size352x288},     {640, 480, preset::size640x480},
        {960, 540, preset::size960x540},     {1280, 720, preset::size1280x720},
        {1920, 1080, preset::size1920x1080}, {3840, 2160, preset::size3840x2160},
    };
    for (const auto& entry : table) {
        if (format.width() == entry.width && format.height() == entry.height)
            return entry.preset;
    }
    return preset::high;
}

std::vector<std::string> preferredSessionPresets(const platform::CaptureFormat& format)
{
    std::vector<std::string> presets{dimensionSessionPreset(format)};
    if (presets.front() != platform::sessionpreset::high)
        presets.emplace_back(platform::sessionpreset::high);
    return presets;
}

std::optional<platform::MediaDuration> frameDuration(const platform::CaptureFormat& format, double rate)
{
    for (const auto& range : format.frameRateRanges()) {
        if (!(range.minFrameRate - 0.01 <= rate && rate <= range.maxFrameRate + 0.01))
            continue;
        if (std::abs(rate - range.maxFrameRate) < 0.01)
            return range.minFrameDuration;
        if (std::abs(rate - range.minFrameRate) < 0.01)
            return range.maxFrameDuration;
        return platform::MediaDuration::fromSeconds(1.0 / rate, 1'000'000);
    }
    return std::nullopt;
}

} // namespace vidmira
