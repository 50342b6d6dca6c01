#pragma once

#include <QString>

#include <cstring>

namespace vidmira::mcp {

// The system's description of an error number, as the bridge's messages quote it.
inline QString systemErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace vidmira::mcp
