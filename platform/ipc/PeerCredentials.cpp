#include "platform/ipc/PeerCredentials.h"

#include "platform/ipc/SocketError.h"

#include <unistd.h>

namespace vidmira::platform::ipc {

std::optional<ucred> peerCredentials(int fd)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return std::nullopt;
    return peer;
}

void requirePeerIsThisUser(int fd)
{
    std::optional<ucred> peer = peerCredentials(fd);
    if (!peer || peer->uid != ::geteuid())
        throw SocketError(SocketError::Kind::peerIsAnotherUser);
}

} // namespace vidmira::platform::ipc
