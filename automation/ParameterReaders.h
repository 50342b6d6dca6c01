#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace vidmira::parameters {

// The readers of a request's "params". The number readers take JSON true and false as 1
// and 0. Integers drop their fraction toward zero; values beyond the 64-bit range
// saturate at its ends. The required readers throw IPCError (invalid request).

// A string with at least one character (white space counts).
QString string(const QString& name, const QJsonObject& params);
// A boolean, or a number that is true unless it is zero; else fallback.
bool boolean(const QString& name, const QJsonObject& params, bool fallback);
// A number whose integer part is 1 or more; else absent.
std::optional<std::int64_t> optionalPositiveInteger(const QString& name, const QJsonObject& params);
double requiredDouble(const QString& name, const QJsonObject& params);
double number(const QString& name, const QJsonObject& params, double fallback);
std::int64_t integer(const QString& name, const QJsonObject& params);

// The three parameters read directly: "modifiers" (an array of strings, else empty),
// "button" (any string, else "left") and a frame reference (any string, else absent).
QStringList stringArrayOrEmpty(const QString& name, const QJsonObject& params);
QString stringOr(const QString& name, const QJsonObject& params, const QString& fallback);
std::optional<QString> optionalString(const QString& name, const QJsonObject& params);

} // namespace vidmira::parameters
