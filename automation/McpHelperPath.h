#pragma once

#include <QString>

namespace vidmira {

// The vidmira-mcp program of this build: it is installed beside the vidmira executable.
// The connection file names it and the settings window shows it and copies it into the MCP
// client configuration, so all of them name the same file.
QString mcpHelperPath();

// The helper beside the given executable path (in the current folder for a bare name).
QString mcpHelperPathBeside(const QString& executablePath);

} // namespace vidmira
