#pragma once

#include <QString>

#include <optional>

namespace vidmira::platform {

// The user's download folder: XDG_DOWNLOAD_DIR from the user-dirs file in the user's
// configuration folder, else <home>/Downloads. Absent only when no home folder is known.
std::optional<QString> downloadsDirectory();

// The folder named by a user-dirs file's XDG_DOWNLOAD_DIR line, with $HOME expanded;
// absent when the text names none (or names the home folder itself, which the desktop
// uses to mean the folder is switched off).
std::optional<QString> downloadDirFromUserDirs(const QString& text, const QString& home);

} // namespace vidmira::platform
