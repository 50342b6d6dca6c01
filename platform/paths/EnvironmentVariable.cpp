#include "platform/paths/EnvironmentVariable.h"

#include <cstdlib>

namespace vidmira::platform {

std::optional<std::string> environmentVariable(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || !*value)
        return std::nullopt;
    return std::string(value);
}

} // namespace vidmira::platform
