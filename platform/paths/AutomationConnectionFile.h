#pragma once

#include <string>
#include <vector>

namespace vidmira::platform {

// Where the automation connection file lives, relative to a home folder. The application
// writes the unsandboxed location; a Flatpak build of it writes inside its own data folder.

// "<home>/.var/app/<bundle identifier>/data/Vidmira/Automation/connection.json"
std::string sandboxedAutomationConnectionFile(const std::string& home, const std::string& bundleIdentifier);

// "<home>/.local/share/Vidmira/Automation/connection.json"
std::string automationConnectionFile(const std::string& home);

// The files a client tries, in order: the sandboxed one first, then the plain one.
std::vector<std::string> automationConnectionFileCandidates(const std::string& home,
                                                            const std::string& bundleIdentifier);

} // namespace vidmira::platform
