#pragma once

#include <optional>
#include <string>

namespace vidmira::platform {

// The user's download folder: XDG_DOWNLOAD_DIR of user-dirs.dirs ($XDG_CONFIG_HOME, else
// <home>/.config) when it names one, else <home>/Downloads. The folder is made when it is
// missing. Absent when no home folder is known or the folder cannot be made.
std::optional<std::string> downloadsFolder();

// Where the download folder is, by the same rule, without making it. Absent only when no
// home folder is known.
std::optional<std::string> downloadsFolderPath();

// The XDG_DOWNLOAD_DIR line of a user-dirs.dirs text, with "$HOME" expanded; absent when
// the text has no usable line. Only "$HOME/..." and absolute paths are valid there.
std::optional<std::string> downloadDirFromUserDirs(const std::string& text, const std::string& home);

} // namespace vidmira::platform
