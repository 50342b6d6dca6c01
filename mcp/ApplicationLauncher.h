#pragma once

#include <string>
#include <vector>

namespace vidmira::mcp {

// The vidmira executable to start: the one in the same folder as ownExecutable (whose
// symbolic links are already resolved) when it is an executable file there, else the
// installed one.
std::string vidmiraExecutable(const std::string& ownExecutable, const std::string& installedExecutable);

// How to start executable. An MCP client may have started the bridge without the desktop
// session's variables (DISPLAY and the like); the user's service manager starts programs
// with the session's environment, so it is used when its bus is reachable. Empty
// systemdRun means it is not.
std::vector<std::string> launchCommand(const std::string& executable, const std::string& systemdRun);

// Starts the application and returns at once. The process runs in its own session with its
// standard streams on /dev/null, without a shell, and no zombie of it stays with the
// bridge. A failure to start is ignored: the caller's retries report the outcome.
void launchVidmira();

// Runs command detached as launchVidmira describes; when it fails to start, or exits with
// a failure status, runs fallback (if not empty) in its place. environment holds
// "NAME=value" entries.
void runDetached(const std::vector<std::string>& command, const std::vector<std::string>& fallback,
                 const std::vector<std::string>& environment);

} // namespace vidmira::mcp
