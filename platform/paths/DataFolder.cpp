#include "platform/paths/DataFolder.h"

#include <cerrno>
#include <sys/stat.h>

namespace vidmira::platform {

std::string applicationDataFolder(const std::string& home)
{
    if (!home.empty() && home.back() == '/')
        return home + ".local/share/Vidmira";
    return home + "/.local/share/Vidmira";
}

std::optional<FolderFailure> makeDataFolder(const std::string& folder)
{
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string component = slash == std::string::npos ? folder : folder.substr(0, slash);
        if (!component.empty() && component.back() != '/') {
            if (::mkdir(component.c_str(), 0700) == 0) {
                // The umask may take more than group and others away.
                if (::chmod(component.c_str(), 0700) != 0)
                    return FolderFailure{component, errno};
            } else if (errno != EEXIST) {
                return FolderFailure{component, errno};
            }
        }
        if (slash == std::string::npos)
            break;
    }
    struct stat info{};
    if (::stat(folder.c_str(), &info) != 0)
        return FolderFailure{folder, errno};
    if (!S_ISDIR(info.st_mode))
        return FolderFailure{folder, ENOTDIR};
    return std::nullopt;
}

} // namespace vidmira::platform
