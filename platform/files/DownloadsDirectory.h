#pragma once

#include <QString>

#include <optional>

namespace vidmira::platform {

// The user's download folder (platform/paths' rule: XDG_DOWNLOAD_DIR from the user-dirs
// file, else <home>/Downloads), not made when missing. Absent only when no home folder is
// known.
std::optional<QString> downloadsDirectory();

} // namespace vidmira::platform
