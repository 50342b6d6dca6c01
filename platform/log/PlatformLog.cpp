#include "platform/log/PlatformLog.h"
#include "platform/dispatch/Mutex.h"

#include <cstdio>
#include <mutex>

namespace vidmira::platform {
namespace {

// Lines are logged from under any lock; the sink is copied out and called without this one.
threading::Mutex& sinkMutex()
{
    static threading::Mutex m{"PlatformLog.sink", threading::underAnyLock};
    return m;
}

LogSink& sinkSlot()
{
    static LogSink sink;
    return sink;
}

} // namespace

void setLogSink(LogSink sink)
{
    std::lock_guard lock(sinkMutex());
    sinkSlot() = std::move(sink);
}

void logLine(const std::string& message, std::source_location where)
{
    LogSink sink;
    {
        std::lock_guard lock(sinkMutex());
        sink = sinkSlot();
    }
    if (sink) {
        sink(message, where.file_name(), static_cast<int>(where.line()));
        return;
    }
    std::fprintf(stderr, "[%s:%u] %s\n", where.file_name(), where.line(), message.c_str());
}

} // namespace vidmira::platform
