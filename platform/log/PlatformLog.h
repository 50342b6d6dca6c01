#pragma once

#include <functional>
#include <source_location>
#include <string>
#include <string_view>

namespace vidmira::platform {

// The platform layers cannot reach the application's console, so they report through
// this sink; the application points it at its console at start.
using LogSink = std::function<void(const std::string& message, std::string_view file, int line)>;

void setLogSink(LogSink sink);

// Reports one line through the sink; without a sink the line goes to standard error so
// that nothing is lost silently.
void logLine(const std::string& message,
             std::source_location where = std::source_location::current());

} // namespace vidmira::platform
