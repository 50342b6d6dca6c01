#include "capture/CaptureModeOrder.h"

#include "capture/PixelFormatText.h"
#include "platform/algorithm/StableMergeSort.h"

#include <cmath>

namespace vidmira {

bool modeSortsBefore(const CaptureDeviceFormat& a, const CaptureDeviceFormat& b)
{
    const std::int64_t areaA = std::int64_t(a.width) * std::int64_t(a.height);
    const std::int64_t areaB = std::int64_t(b.width) * std::int64_t(b.height);
    if (areaA != areaB)
        return areaA > areaB;
    if (std::abs(a.frameRate - b.frameRate) > 0.01)
        return a.frameRate > b.frameRate;
    const QString textA = a.format ? fourcc(*a.format) : QString();
    const QString textB = b.format ? fourcc(*b.format) : QString();
    const int priorityA = fourccPriority(textA);
    const int priorityB = fourccPriority(textB);
    if (priorityA != priorityB)
        return priorityA < priorityB;
    return textA < textB;
}

void sortModesBestFirst(std::vector<CaptureDeviceFormat>& modes)
{
    platform::stableMergeSort(modes, modeSortsBefore);
}

std::optional<CaptureDeviceFormat> nearestMode(const std::vector<CaptureDeviceFormat>& modes, std::int64_t width,
                                               std::int64_t height, std::int64_t pixelFormat, double rate)
{
    std::optional<CaptureDeviceFormat> best;
    double bestDistance = 0;
    for (const auto& mode : modes) {
        if (mode.width != width || mode.height != height || std::int64_t(mode.pixelFormatType) != pixelFormat)
            continue;
        const double distance = std::abs(mode.frameRate - rate);
        if (!best || distance < bestDistance) {
            best = mode;
            bestDistance = distance;
        }
    }
    return best;
}

std::optional<CaptureDeviceFormat> selectionMatching(const PreferredVideoMode& remembered,
                                                     const std::vector<CaptureDeviceFormat>& modes)
{
    return nearestMode(modes, remembered.width, remembered.height, remembered.pixelFormat, remembered.frameRate);
}

} // namespace vidmira
