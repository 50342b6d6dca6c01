#pragma once

#include <string>

namespace vidmira::platform {

// The user's home folder: $HOME when it is set and not empty, else the password database
// entry of the current user. QDir::homePath() would fall back to "/" instead, and programs
// started by MCP clients often get a bare environment, so both of our programs use this.
// Empty only when neither source knows a home folder.
std::string homeDirectory();

// The user's configuration folder: $XDG_CONFIG_HOME when it names an absolute folder, else
// .config in the home folder.
std::string userConfigFolder();

} // namespace vidmira::platform
