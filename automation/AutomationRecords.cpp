#include "automation/AutomationRecords.h"

#include <QJsonArray>

#include <cmath>
#include <limits>

namespace vidmira {

QString internetDateTime(const QDateTime& time)
{
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

namespace recordcoding {

namespace {

RecordDecodingError wrongType(const char* key, const char* expected)
{
    return RecordDecodingError(std::string("Expected ") + expected + " for key " + key + ".");
}

// A whole JSON number within [low, high]; 2.5 is not an integer, as strict decoders hold.
template <typename Integer>
Integer integerValue(const QJsonValue& value, const char* key)
{
    if (!value.isDouble())
        throw wrongType(key, "an integer");
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::trunc(number) != number
        || number < double(std::numeric_limits<Integer>::min())
        || number >= -double(std::numeric_limits<Integer>::min()))
        throw wrongType(key, "an integer in range");
    // Qt keeps integers it parsed exactly; read them back without a round trip through double.
    return Integer(value.toInteger());
}

} // namespace

void Encoder::operator()(const char* key, const QStringList& value)
{
    object.insert(QLatin1String(key), QJsonArray::fromStringList(value));
}

void Encoder::operator()(const char* key, const QDateTime& value)
{
    object.insert(QLatin1String(key), internetDateTime(value));
}

QJsonValue Decoder::required(const char* key) const
{
    const auto member = object_.value(QLatin1String(key));
    if (member.isUndefined() || member.isNull())
        throw RecordDecodingError(std::string("Missing key ") + key + ".");
    return member;
}

void Decoder::operator()(const char* key, bool& value)
{
    const auto member = required(key);
    if (!member.isBool())
        throw wrongType(key, "a boolean");
    value = member.toBool();
}

void Decoder::operator()(const char* key, std::int32_t& value)
{
    value = integerValue<std::int32_t>(required(key), key);
}

void Decoder::operator()(const char* key, std::int64_t& value)
{
    value = integerValue<std::int64_t>(required(key), key);
}

void Decoder::operator()(const char* key, double& value)
{
    const auto member = required(key);
    if (!member.isDouble())
        throw wrongType(key, "a number");
    value = member.toDouble();
}

void Decoder::operator()(const char* key, QString& value)
{
    const auto member = required(key);
    if (!member.isString())
        throw wrongType(key, "a string");
    value = member.toString();
}

void Decoder::operator()(const char* key, QStringList& value)
{
    const auto member = required(key);
    if (!member.isArray())
        throw wrongType(key, "an array of strings");
    value.clear();
    for (const auto& element : member.toArray()) {
        if (!element.isString())
            throw wrongType(key, "an array of strings");
        value.append(element.toString());
    }
}

void Decoder::operator()(const char* key, QDateTime& value)
{
    const auto member = required(key);
    if (!member.isString())
        throw wrongType(key, "a date");
    value = QDateTime::fromString(member.toString(), Qt::ISODate);
    if (!value.isValid())
        throw wrongType(key, "a date");
}

} // namespace recordcoding
} // namespace vidmira
