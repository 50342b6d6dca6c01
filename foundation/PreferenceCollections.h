#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>

namespace vidmira {

// The stored forms of the two map settings: compact JSON objects. Decoding fails for
// anything but an object whose members have the right kind (a string per dongle name; an
// object of numbers per effect). Encoding the effect values fails for a non-finite number.
std::optional<QByteArray> encodeStringMap(const QMap<QString, QString>& map);
std::optional<QMap<QString, QString>> decodeStringMap(const QByteArray& json);

std::optional<QByteArray> encodeEffectValues(const QMap<QString, QMap<QString, double>>& values);
std::optional<QMap<QString, QMap<QString, double>>> decodeEffectValues(const QByteArray& json);

} // namespace vidmira
