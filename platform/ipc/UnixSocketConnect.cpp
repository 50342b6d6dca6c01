#include "platform/ipc/UnixSocketConnect.h"

#include "platform/ipc/DescriptorWait.h"
#include "platform/ipc/SocketError.h"
#include "platform/time/Clock.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>

namespace vidmira::platform::ipc {

FileDescriptor connectUnixSocket(const std::string& path, double deadline)
{
    if (path.size() > maximumSocketPathBytes)
        throw SocketError(SocketError::Kind::pathTooLong);
    // A leading NUL byte would name an abstract socket, which no file permission guards; a
    // later one would cut the path short; a relative path would depend on the working
    // folder of whoever connects.
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos)
        throw SocketError(SocketError::Kind::cannotConnect, ENOENT);

    FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket.valid())
        throw SocketError(SocketError::Kind::cannotCreate, errno);

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);

    // A Unix-domain connect completes at once or fails at once; EAGAIN means that the
    // listener's backlog is full, which only time can change.
    for (;;) {
        if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), length) == 0)
            break;
        int error = errno;
        if (error == EISCONN)
            break;
        bool timeLeft = processClock().uptime() < deadline;
        if (error == EINTR && timeLeft)
            continue;
        if (error == EAGAIN && timeLeft) {
            pauseBriefly(deadline);
            continue;
        }
        throw SocketError(SocketError::Kind::cannotConnect, error == EAGAIN || error == EINTR ? ETIMEDOUT : error);
    }
    return socket;
}

} // namespace vidmira::platform::ipc
