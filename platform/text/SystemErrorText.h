#pragma once

#include <QString>

#include <cstring>

namespace vidmira::platform {

// The system's description of an error number, as messages quote it.
inline QString systemErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace vidmira::platform
