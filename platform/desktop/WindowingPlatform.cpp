#include "platform/desktop/WindowingPlatform.h"

#include <cstdlib>

namespace vidmira::platform {

namespace {

std::optional<std::string> variable(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || !*value)
        return std::nullopt;
    return std::string(value);
}

} // namespace

SessionEnvironment currentSessionEnvironment()
{
    return {variable("QT_QPA_PLATFORM"), variable("WAYLAND_DISPLAY"), variable("XDG_SESSION_TYPE")};
}

std::optional<std::string> platformToSelect(const SessionEnvironment& environment)
{
    if (environment.qtPlatform)
        return std::nullopt;
    if (environment.waylandDisplay || environment.sessionType == "wayland")
        return "xcb";
    return std::nullopt;
}

void selectWindowingPlatform()
{
    if (const auto platform = platformToSelect(currentSessionEnvironment()))
        ::setenv("QT_QPA_PLATFORM", platform->c_str(), 1);
}

} // namespace vidmira::platform
