#include "platform/desktop/SessionBusAddress.h"

#include "platform/paths/EnvironmentVariable.h"

#include <sys/stat.h>

namespace vidmira::platform {

namespace {

std::string busSocketIn(const std::string& runtimeFolder)
{
    return runtimeFolder + (runtimeFolder.back() == '/' ? "" : "/") + "bus";
}

} // namespace

SessionBusEnvironment currentSessionBusEnvironment()
{
    SessionBusEnvironment environment{environmentVariable("DBUS_SESSION_BUS_ADDRESS"),
                                      environmentVariable("XDG_RUNTIME_DIR"), false};
    struct stat info{};
    environment.runtimeBusExists = environment.runtimeFolder
        && ::stat(busSocketIn(*environment.runtimeFolder).c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
    return environment;
}

bool sessionBusPresent(const SessionBusEnvironment& environment)
{
    return environment.address || environment.runtimeBusExists;
}

std::optional<std::string> sessionBusAddressToSet(const SessionBusEnvironment& environment)
{
    if (sessionBusPresent(environment))
        return std::nullopt;
    if (environment.runtimeFolder)
        return "unix:path=" + busSocketIn(*environment.runtimeFolder);
    return "disabled:";
}

bool settleSessionBusAddress()
{
    const SessionBusEnvironment environment = currentSessionBusEnvironment();
    if (const auto address = sessionBusAddressToSet(environment))
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), 1);
    return sessionBusPresent(environment);
}

} // namespace vidmira::platform
