#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace vidmira {

// The capture mode remembered for one capture device.
struct PreferredVideoMode {
    QString deviceID;
    QString deviceName;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint32_t pixelFormat = 0;
    double frameRate = 0;

    friend bool operator==(const PreferredVideoMode&, const PreferredVideoMode&) = default;
};

// The stored form: a compact JSON array of objects with the six keys. Encoding fails
// (absent) for a non-finite frame rate; decoding fails for any missing key, wrong type or
// out-of-range number anywhere in the array.
std::optional<QByteArray> encodePreferredVideoModes(const QList<PreferredVideoMode>& modes);
std::optional<QList<PreferredVideoMode>> decodePreferredVideoModes(const QByteArray& json);

} // namespace vidmira
