#include "platform/paths/PrivateFolder.h"

#include <cstdlib>
#include <vector>

namespace vidmira::platform {

std::optional<std::string> makePrivateTemporaryFolder(const std::string& prefix)
{
    std::string base = "/tmp";
    if (const char* tmp = std::getenv("TMPDIR"); tmp && tmp[0] == '/')
        base = tmp;
    std::string pattern = base + "/" + prefix + "XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkdtemp makes the folder with mode 0700 and fails rather than reuse a name.
    if (!::mkdtemp(buffer.data()))
        return std::nullopt;
    return std::string(buffer.data());
}

} // namespace vidmira::platform
