#pragma once

#include <QString>

#include <concepts>
#include <exception>
#include <string>
#include <string_view>
#include <type_traits>

namespace vidmira {

// How a log message becomes text: text as it stands, numbers in locale-free digits,
// exceptions by what(), and any value with a description() or message() member by it.
QString logText(const QString& text);
QString logText(const char* text);
QString logText(std::string_view text);
QString logText(const std::string& text);
QString logText(const std::exception& error);
QString logText(bool value);
QString logText(double value);

template <std::integral Integer>
    requires(!std::same_as<Integer, bool>)
QString logText(Integer value)
{
    return QString::number(value);
}

template <typename Value>
    requires requires(const Value& v) { { v.description() } -> std::convertible_to<QString>; }
QString logText(const Value& value)
{
    return value.description();
}

template <typename Value>
    requires(requires(const Value& v) { { v.message() } -> std::convertible_to<QString>; }
             && !requires(const Value& v) { v.description(); })
QString logText(const Value& value)
{
    return value.message();
}

} // namespace vidmira
