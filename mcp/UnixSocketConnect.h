#pragma once

#include "mcp/FileDescriptor.h"

#include <string>

namespace vidmira::mcp {

// The longest socket path, in bytes, that the bridge and the application accept.
inline constexpr std::size_t maximumSocketPathBytes = 103;

// Opens a stream socket to the Unix-domain socket file at path, waiting no longer than the
// process-clock deadline, and checks that the process listening on it belongs to this
// user. The descriptor is close-on-exec and non-blocking. Throws
// BridgeError (transport) with the texts the MCP client sees.
FileDescriptor connectToAutomationSocket(const std::string& path, double deadline);

} // namespace vidmira::mcp
