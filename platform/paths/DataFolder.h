#pragma once

#include <optional>
#include <string>

namespace vidmira::platform {

// "<home>/.local/share/Vidmira": where the application keeps its data (the effects, the
// automation connection file).
std::string applicationDataFolder(const std::string& home);

// Why a folder could not be made: the path that failed and the system's error number.
struct FolderFailure {
    std::string path;
    int error = 0;
};

// Makes the data folder or a folder inside it, with every missing parent, each new one
// 0700 whatever the umask, so that what the application keeps is its user's alone from the
// first folder made on. Folders that exist keep their mode. Absent when the folder is there.
std::optional<FolderFailure> makeDataFolder(const std::string& folder);

} // namespace vidmira::platform
