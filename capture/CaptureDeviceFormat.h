#pragma once

#include "platform/video/CaptureFormat.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace vidmira {

// One selectable capture mode: a device format together with one frame rate. Modes are
// equal exactly when their ids are equal, whatever their format objects.
class CaptureDeviceFormat {
public:
    // rate absent: the format's highest rate (0 for a format without ranges).
    CaptureDeviceFormat(platform::CaptureFormatPtr format, std::optional<double> frameRate = std::nullopt);

    std::int32_t width = 0;
    std::int32_t height = 0;
    double maxFrameRate = 0; // over all ranges of the format
    double minFrameRate = 0;
    double frameRate = 0;
    std::uint32_t pixelFormatType = 0;
    platform::CaptureFormatPtr format;

    // "<width>x<height>-<rate with three decimals>-<code in decimal>", under every locale.
    QString id() const;

    // The modes of one format, best rate first; none for a format without frame-rate ranges.
    static std::vector<CaptureDeviceFormat> selections(const platform::CaptureFormatPtr& format);

    friend bool operator==(const CaptureDeviceFormat& a, const CaptureDeviceFormat& b) { return a.id() == b.id(); }
};

// The standard rates offered inside a frame-rate range, in the order they are tried.
inline constexpr double standardFrameRates[] = {24, 25, 30, 48, 50, 60, 90, 100, 120, 144, 165, 180, 200, 240};

} // namespace vidmira

template <>
struct std::hash<vidmira::CaptureDeviceFormat> {
    std::size_t operator()(const vidmira::CaptureDeviceFormat& mode) const
    {
        return std::hash<std::u16string_view>()(std::u16string_view(
            reinterpret_cast<const char16_t*>(mode.id().utf16()), std::size_t(mode.id().size())));
    }
};
