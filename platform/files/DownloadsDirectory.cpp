#include "platform/files/DownloadsDirectory.h"

#include "platform/paths/DownloadsFolder.h"

namespace vidmira::platform {

std::optional<QString> downloadsDirectory()
{
    const auto path = downloadsFolderPath();
    if (!path)
        return std::nullopt;
    return QString::fromStdString(*path);
}

} // namespace vidmira::platform
