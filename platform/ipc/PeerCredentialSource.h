#pragma once

#include "platform/ipc/PeerCredentials.h"

#include <functional>
#include <optional>

namespace vidmira::platform::ipc {

// Where a server learns who is on the other end of an accepted connection: the kernel's
// record (SO_PEERCRED) in the application, a stand-in in tests, since a process of
// another user cannot be made there.
using PeerCredentialSource = std::function<std::optional<ucred>(int fd)>;

inline PeerCredentialSource kernelPeerCredentials()
{
    return [](int fd) { return peerCredentials(fd); };
}

} // namespace vidmira::platform::ipc
