#pragma once

#include <optional>
#include <sys/socket.h>

namespace vidmira::platform::ipc {

// The process, user and group on the other end of a connected Unix-domain socket, as the
// kernel recorded them when the connection was made. Empty when the kernel cannot say.
std::optional<ucred> peerCredentials(int fd);

// A local socket carries the user's control of the target: only a peer of the same
// effective user may speak on it. Throws SocketError (peerIsAnotherUser) otherwise, and
// when the peer cannot be told.
void requirePeerIsThisUser(int fd);

} // namespace vidmira::platform::ipc
