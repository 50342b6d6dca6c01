#include "platform/paths/HomeDirectory.h"

#include "platform/paths/EnvironmentVariable.h"

#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace vidmira::platform {

std::string homeDirectory()
{
    if (std::optional<std::string> home = environmentVariable("HOME"))
        return *home;

    long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr
        && found->pw_dir != nullptr)
        return found->pw_dir;
    return {};
}

std::string userConfigFolder()
{
    if (std::optional<std::string> config = environmentVariable("XDG_CONFIG_HOME"); config && config->front() == '/')
        return *config;
    return homeDirectory() + "/.config";
}

} // namespace vidmira::platform
