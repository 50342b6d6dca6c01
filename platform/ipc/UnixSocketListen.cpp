#include "platform/ipc/UnixSocketListen.h"

#include "platform/ipc/SocketError.h"
#include "platform/ipc/UnixSocketConnect.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>

namespace vidmira::platform::ipc {

FileDescriptor listenOnUnixSocket(const std::string& path, int backlog)
{
    if (path.size() > maximumSocketPathBytes)
        throw SocketError(SocketError::Kind::pathTooLong);
    if (path.empty() || path.front() == '\0')
        throw SocketError(SocketError::Kind::cannotListen, ENOENT);
    FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.valid())
        throw SocketError(SocketError::Kind::cannotCreate, errno);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0
        || ::listen(socket.get(), backlog) != 0)
        throw SocketError(SocketError::Kind::cannotListen, errno);
    return socket;
}

FileDescriptor acceptConnection(int listener)
{
    for (;;) {
        int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0 || errno != EINTR)
            return FileDescriptor(client);
    }
}

} // namespace vidmira::platform::ipc
