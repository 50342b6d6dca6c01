#include "capture/CaptureDeviceFormat.h"

#include "platform/text/NumberText.h"

#include <algorithm>
#include <cmath>

namespace vidmira {

namespace {

// Two rates this close count as the same rate.
constexpr double sameRate = 0.01;

} // namespace

CaptureDeviceFormat::CaptureDeviceFormat(platform::CaptureFormatPtr platformFormat, std::optional<double> rate)
    : format(std::move(platformFormat))
{
    if (!format)
        return;
    width = format->width();
    height = format->height();
    const auto& ranges = format->frameRateRanges();
    if (!ranges.empty()) {
        maxFrameRate = ranges.front().maxFrameRate;
        minFrameRate = ranges.front().minFrameRate;
        for (const auto& range : ranges) {
            maxFrameRate = std::max(maxFrameRate, range.maxFrameRate);
            minFrameRate = std::min(minFrameRate, range.minFrameRate);
        }
    }
    frameRate = rate.value_or(maxFrameRate);
    pixelFormatType = format->pixelFormat();
}

QString CaptureDeviceFormat::id() const
{
    return QString::number(width) + u'x' + QString::number(height) + u'-' + platform::fixedQ(frameRate, 3) + u'-'
        + QString::number(pixelFormatType);
}

std::vector<CaptureDeviceFormat> CaptureDeviceFormat::selections(const platform::CaptureFormatPtr& format)
{
    if (!format)
        return {};
    std::vector<double> candidates;
    for (const auto& range : format->frameRateRanges()) {
        candidates.push_back(range.maxFrameRate);
        if (range.minFrameRate >= 10 && std::abs(range.maxFrameRate - range.minFrameRate) > sameRate)
            candidates.push_back(range.minFrameRate);
        for (double standard : standardFrameRates) {
            if (range.minFrameRate - sameRate <= standard && standard <= range.maxFrameRate + sameRate)
                candidates.push_back(standard);
        }
    }
    // A rate that is not a number would break the ordering; such a range offers nothing.
    std::erase_if(candidates, [](double rate) { return std::isnan(rate); });
    std::stable_sort(candidates.begin(), candidates.end(), std::greater<>());

    std::vector<double> kept;
    for (double rate : candidates) {
        const bool nearKept = std::any_of(kept.begin(), kept.end(),
                                          [rate](double other) { return std::abs(other - rate) < sameRate; });
        if (!nearKept)
            kept.push_back(rate);
    }

    std::vector<CaptureDeviceFormat> modes;
    modes.reserve(kept.size());
    for (double rate : kept)
        modes.emplace_back(format, rate);
    return modes;
}

} // namespace vidmira
