#pragma once

#include "platform/io/FileDescriptor.h"

#include <string>

namespace vidmira::platform::ipc {

// A listening stream socket bound to the Unix-domain socket file at path, close-on-exec
// and blocking. The caller decides what to do with a file already at path and which mode
// the new one gets. Throws SocketError (pathTooLong, cannotCreate, cannotListen).
FileDescriptor listenOnUnixSocket(const std::string& path, int backlog);

// The next connection on listener, close-on-exec; an invalid descriptor once the listener
// has been shut down or fails.
FileDescriptor acceptConnection(int listener);

} // namespace vidmira::platform::ipc
