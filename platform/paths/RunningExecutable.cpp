#include "platform/paths/RunningExecutable.h"

#include <climits>
#include <unistd.h>

namespace vidmira::platform {

std::string runningExecutablePath()
{
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string();
}

std::string programBeside(const std::string& executablePath, std::string_view program)
{
    const auto slash = executablePath.rfind('/');
    std::string folder = slash == std::string::npos ? std::string(".") : executablePath.substr(0, slash);
    return folder.append("/").append(program);
}

} // namespace vidmira::platform
