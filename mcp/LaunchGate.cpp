#include "mcp/LaunchGate.h"

namespace vidmira::mcp {

bool LaunchGate::begin()
{
    std::lock_guard lock(mutex_);
    if (underWay_)
        return false;
    underWay_ = true;
    return true;
}

void LaunchGate::finish()
{
    std::lock_guard lock(mutex_);
    underWay_ = false;
}

} // namespace vidmira::mcp
