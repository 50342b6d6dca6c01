/*
 * Converts setting collections to compact JSON and back. Both decoders share one strict parser and
 * are all or nothing: a single value of the wrong kind rejects the whole text, so a caller never
 * receives a partly filled map. An empty object decodes to an empty map, which is distinct from
 * the absent result of a failure.
 */
#include "foundation/PreferenceCollections.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace vidmira {
namespace {

std::optional<QJsonObject> parseObject(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // Valid JSON with an array at the top is refused as well, since both decoders need named
    // members.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

// Strings can always be written, so this result is never absent, unlike that of
// encodeEffectValues.
std::optional<QByteArray> encodeStringMap(const QMap<QString, QString>& map)
{
    QJsonObject object;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        object.insert(it.key(), it.value());
    return compact(object);
}

std::optional<QMap<QString, QString>> decodeStringMap(const QByteArray& json)
{
    const auto object = parseObject(json);
    if (!object)
        return std::nullopt;
    QMap<QString, QString> map;
    for (auto it = object->constBegin(); it != object->constEnd(); ++it) {
        if (!it.value().isString())
            return std::nullopt;
        map.insert(it.key(), it.value().toString());
    }
    return map;
}

// Nests one object per effect, for example {"blur":{"radius":2.5}}. An effect without parameters
// is kept as an empty object.
std::optional<QByteArray> encodeEffectValues(const QMap<QString, QMap<QString, double>>& values)
{
    QJsonObject object;
    for (auto effect = values.cbegin(); effect != values.cend(); ++effect) {
        QJsonObject parameters;
        for (auto it = effect.value().cbegin(); it != effect.value().cend(); ++it) {
            // JSON has no notation for NaN or infinity, so one such number fails the whole
            // encoding rather than being written as something the decoder would reject.
            if (!std::isfinite(it.value()))
                return std::nullopt;
            parameters.insert(it.key(), it.value());
        }
        object.insert(effect.key(), parameters);
    }
    return compact(object);
}

std::optional<QMap<QString, QMap<QString, double>>> decodeEffectValues(const QByteArray& json)
{
    const auto object = parseObject(json);
    if (!object)
        return std::nullopt;
    QMap<QString, QMap<QString, double>> values;
    for (auto effect = object->constBegin(); effect != object->constEnd(); ++effect) {
        if (!effect.value().isObject())
            return std::nullopt;
        const QJsonObject parameters = effect.value().toObject();
        QMap<QString, double> decoded;
        for (auto it = parameters.constBegin(); it != parameters.constEnd(); ++it) {
            // Whole numbers pass too, as Qt counts every JSON number as a double: 2 is read as
            // 2.0. Numbers in quotes do not pass.
            if (!it.value().isDouble())
                return std::nullopt;
            decoded.insert(it.key(), it.value().toDouble());
        }
        values.insert(effect.key(), decoded);
    }
    return values;
}

} // namespace vidmira
