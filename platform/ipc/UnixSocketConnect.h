#pragma once

#include "platform/io/FileDescriptor.h"

#include <cstddef>
#include <string>

namespace vidmira::platform::ipc {

// The longest socket path, in bytes, that vidmira and vidmira-mcp accept.
inline constexpr std::size_t maximumSocketPathBytes = 103;

// Opens a stream socket to the Unix-domain socket file at path, waiting no longer than the
// process-clock deadline. Only an absolute path without NUL bytes names a socket file;
// any other fails as a missing file (ENOENT). The descriptor is close-on-exec and non-blocking. The peer is
// not checked here: see PeerCredentials.h. Throws SocketError (pathTooLong, cannotCreate,
// cannotConnect; ETIMEDOUT when the deadline passes).
FileDescriptor connectUnixSocket(const std::string& path, double deadline);

} // namespace vidmira::platform::ipc
