#pragma once

#include "platform/dispatch/Mutex.h"

#include <mutex>

namespace vidmira::mcp {

// Lets one launch of the application be under way per bridge process. Calls that fail
// while it is under way wait for the launched application instead of starting another;
// the application's own single-instance rule stays the second guard.
class LaunchGate {
public:
    // True when no launch was under way: the caller launches, and calls finish() when its
    // call ends, whatever the outcome.
    bool begin();
    void finish();

private:
    threading::Mutex mutex_{"LaunchGate.mutex"};
    bool underWay_ = false;
};

} // namespace vidmira::mcp
