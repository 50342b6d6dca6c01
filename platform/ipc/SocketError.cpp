#include "platform/ipc/SocketError.h"

#include <cstring>
#include <string>

namespace vidmira::platform::ipc {

namespace {

std::string describe(SocketError::Kind kind, int systemError)
{
    auto withReason = [&](const char* what) { return std::string(what) + ": " + std::strerror(systemError); };
    switch (kind) {
    case SocketError::Kind::pathTooLong:
        return "socket path is too long";
    case SocketError::Kind::cannotCreate:
        return withReason("cannot create socket");
    case SocketError::Kind::cannotConnect:
        return withReason("cannot connect");
    case SocketError::Kind::cannotListen:
        return withReason("cannot listen");
    case SocketError::Kind::peerIsAnotherUser:
        return "socket peer belongs to another user";
    case SocketError::Kind::writeFailed:
        return withReason("write failed");
    case SocketError::Kind::timedOut:
        return "no complete line in time";
    case SocketError::Kind::closedByPeer:
        return "peer closed before a complete line";
    case SocketError::Kind::lineTooLong:
        return "line too long";
    }
    return "socket failure";
}

} // namespace

SocketError::SocketError(Kind kind, int systemError)
    : std::runtime_error(describe(kind, systemError)), kind_(kind), systemError_(systemError)
{
}

} // namespace vidmira::platform::ipc
