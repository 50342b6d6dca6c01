/*
 * Converts the list of remembered capture modes to JSON and back. Decoding goes from the array to
 * each object and then to its members, and every step hands a failure upwards, so the result is
 * the whole list or nothing. The order of the modes is kept in both directions.
 */
#include "foundation/PreferredVideoMode.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

namespace vidmira {
namespace {

// A missing key gives an undefined value, which is no string either, so it fails in the same way
// as a wrong type. An empty string is present and passes.
std::optional<QString> textMember(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// A whole JSON number within [lowest, highest]; a fraction or a number out of range fails.
std::optional<qint64> integerMember(const QJsonObject& object, const char* key, double lowest, double highest)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // The range is tested before the cast, which would be undefined for a number that does not
    // fit. 1920.0 passes and 1920.5 fails. Bounds of 32-bit types are exact as doubles.
    if (!std::isfinite(number) || std::trunc(number) != number || number < lowest || number > highest)
        return std::nullopt;
    return static_cast<qint64>(number);
}

std::optional<PreferredVideoMode> decodeMode(const QJsonValue& element)
{
    if (!element.isObject())
        return std::nullopt;
    const QJsonObject object = element.toObject();
    const auto deviceID = textMember(object, "deviceID");
    const auto deviceName = textMember(object, "deviceName");
    constexpr double int32Lowest = std::numeric_limits<std::int32_t>::lowest();
    constexpr double int32Highest = std::numeric_limits<std::int32_t>::max();
    const auto width = integerMember(object, "width", int32Lowest, int32Highest);
    const auto height = integerMember(object, "height", int32Lowest, int32Highest);
    // Unsigned, unlike the sizes: 4294967295 passes, while -1 and 4294967296 fail.
    const auto pixelFormat = integerMember(object, "pixelFormat", 0, std::numeric_limits<std::uint32_t>::max());
    // Read apart from the whole numbers because a rate may have a fraction, such as 59.94.
    const QJsonValue frameRate = object.value(QLatin1String("frameRate"));
    if (!deviceID || !deviceName || !width || !height || !pixelFormat || !frameRate.isDouble())
        return std::nullopt;
    return PreferredVideoMode{*deviceID,
                              *deviceName,
                              static_cast<std::int32_t>(*width),
                              static_cast<std::int32_t>(*height),
                              static_cast<std::uint32_t>(*pixelFormat),
                              frameRate.toDouble()};
}

} // namespace

std::optional<QByteArray> encodePreferredVideoModes(const QList<PreferredVideoMode>& modes)
{
    QJsonArray array;
    for (const PreferredVideoMode& mode : modes) {
        // JSON has no form for infinity or NaN. One such rate fails the whole list, so that no
        // text is produced which decodeMode would refuse later.
        if (!std::isfinite(mode.frameRate))
            return std::nullopt;
        // The keys must match those in decodeMode letter for letter. The pixel format is widened
        // to qint64 because QJsonValue has no unsigned constructor; every 32-bit value fits.
        array.append(QJsonObject{
            {QStringLiteral("deviceID"), mode.deviceID},
            {QStringLiteral("deviceName"), mode.deviceName},
            {QStringLiteral("width"), mode.width},
            {QStringLiteral("height"), mode.height},
            {QStringLiteral("pixelFormat"), static_cast<qint64>(mode.pixelFormat)},
            {QStringLiteral("frameRate"), mode.frameRate},
        });
    }
    // An empty list gives "[]", which decodes to an empty list and not to a failure.
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QList<PreferredVideoMode>> decodePreferredVideoModes(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // Empty input is a parse error, so it gives an absent result, unlike "[]".
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<PreferredVideoMode> modes;
    for (const QJsonValue& element : document.array()) {
        auto mode = decodeMode(element);
        if (!mode)
            return std::nullopt;
        modes.append(std::move(*mode));
    }
    return modes;
}

} // namespace vidmira
