#include "automation/ParameterReaders.h"

#include "automation/IPCError.h"

#include <QJsonArray>

#include <cmath>
#include <limits>

namespace vidmira::parameters {

namespace {

std::optional<double> numberValue(const QJsonValue& value)
{
    if (value.isBool())
        return value.toBool() ? 1.0 : 0.0;
    if (value.isDouble())
        return value.toDouble();
    return std::nullopt;
}

std::int64_t truncated(double value)
{
    constexpr double limit = 9223372036854775808.0; // 2^63
    const double whole = std::trunc(value);
    if (std::isnan(whole))
        return 0;
    if (whole >= limit)
        return std::numeric_limits<std::int64_t>::max();
    if (whole < -limit)
        return std::numeric_limits<std::int64_t>::min();
    return std::int64_t(whole);
}

} // namespace

QString string(const QString& name, const QJsonObject& params)
{
    const auto value = params.value(name);
    if (!value.isString() || value.toString().isEmpty())
        throw IPCError::invalidRequest(QStringLiteral("Missing string parameter: ") + name + QStringLiteral("."));
    return value.toString();
}

bool boolean(const QString& name, const QJsonObject& params, bool fallback)
{
    const auto value = numberValue(params.value(name));
    return value ? *value != 0 : fallback;
}

std::optional<std::int64_t> optionalPositiveInteger(const QString& name, const QJsonObject& params)
{
    const auto value = numberValue(params.value(name));
    if (!value)
        return std::nullopt;
    const std::int64_t whole = truncated(*value);
    if (whole < 1)
        return std::nullopt;
    return whole;
}

double requiredDouble(const QString& name, const QJsonObject& params)
{
    const auto value = numberValue(params.value(name));
    if (!value)
        throw IPCError::invalidRequest(QStringLiteral("Missing number parameter: ") + name + QStringLiteral("."));
    return *value;
}

double number(const QString& name, const QJsonObject& params, double fallback)
{
    return numberValue(params.value(name)).value_or(fallback);
}

std::int64_t integer(const QString& name, const QJsonObject& params)
{
    const auto value = numberValue(params.value(name));
    if (!value)
        throw IPCError::invalidRequest(QStringLiteral("Missing integer parameter: ") + name + QStringLiteral("."));
    return truncated(*value);
}

QStringList stringArrayOrEmpty(const QString& name, const QJsonObject& params)
{
    const auto value = params.value(name);
    if (!value.isArray())
        return {};
    QStringList list;
    for (const auto& element : value.toArray()) {
        if (!element.isString())
            return {};
        list.append(element.toString());
    }
    return list;
}

QString stringOr(const QString& name, const QJsonObject& params, const QString& fallback)
{
    const auto value = params.value(name);
    return value.isString() ? value.toString() : fallback;
}

std::optional<QString> optionalString(const QString& name, const QJsonObject& params)
{
    const auto value = params.value(name);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

} // namespace vidmira::parameters
