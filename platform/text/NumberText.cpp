#include "platform/text/NumberText.h"

#include <array>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace vidmira::platform {
namespace {

std::string nonFinite(double value)
{
    if (std::isnan(value))
        return std::signbit(value) ? "-nan" : "nan";
    return value < 0 ? "-inf" : "inf";
}

} // namespace

std::string fixed(double value, int decimals)
{
    if (decimals < 0 || decimals > 17)
        throw std::invalid_argument("decimals out of range");
    if (!std::isfinite(value))
        return nonFinite(value);
    // 309 integer digits at most for a double, plus sign, point and decimals.
    std::array<char, 400> buffer{};
    auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                std::chars_format::fixed, decimals);
    return std::string(buffer.data(), result.ptr);
}

std::string shortest(double value)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    std::array<char, 400> buffer{};
    auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                std::chars_format::fixed);
    std::string text(buffer.data(), result.ptr);
    if (text.find('.') == std::string::npos)
        text += ".0";
    return text;
}

} // namespace vidmira::platform
