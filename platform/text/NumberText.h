#pragma once

#include <QString>
#include <string>

namespace vidmira::platform {

// Number text for ids, logs and protocol lines. It never depends on the process locale:
// a German locale must not turn "59.940" into "59,940".

// The same digits as printf("%.Nf"), for N from 0 to 17.
std::string fixed(double value, int decimals);

// The shortest text that reads back as the same double, in plain (not exponent) notation
// and with at least one fractional digit: 30 -> "30.0", 59.94 -> "59.94".
std::string shortest(double value);

inline QString fixedQ(double value, int decimals)
{
    return QString::fromStdString(fixed(value, decimals));
}

inline QString shortestQ(double value)
{
    return QString::fromStdString(shortest(value));
}

} // namespace vidmira::platform
