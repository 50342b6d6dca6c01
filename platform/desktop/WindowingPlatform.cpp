#include "platform/desktop/WindowingPlatform.h"

#include "platform/paths/EnvironmentVariable.h"

namespace vidmira::platform {

SessionEnvironment currentSessionEnvironment()
{
    return {environmentVariable("QT_QPA_PLATFORM"), environmentVariable("WAYLAND_DISPLAY"),
            environmentVariable("XDG_SESSION_TYPE")};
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
