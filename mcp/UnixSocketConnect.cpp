#include "mcp/UnixSocketConnect.h"

#include "mcp/BridgeError.h"
#include "mcp/SystemErrorText.h"
#include "platform/time/Clock.h"

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace vidmira::mcp {

namespace {

[[noreturn]] void failConnect(int error)
{
    throw BridgeError(BridgeError::Kind::transport,
                      QStringLiteral("Could not connect to Vidmira: ") + systemErrorText(error) + QStringLiteral("."));
}

// Unix-domain connect waits for room in the listener's backlog as long as the send
// timeout allows, so the timeout is the connect's time limit.
void limitBlockingWait(int fd, double deadline)
{
    double remaining = std::max(deadline - platform::processClock().uptime(), 0.001);
    timeval limit{};
    limit.tv_sec = static_cast<time_t>(remaining);
    limit.tv_usec = static_cast<suseconds_t>((remaining - std::floor(remaining)) * 1e6);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

void requireSameUser(int fd)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::geteuid())
        throw BridgeError(BridgeError::Kind::transport,
                          QStringLiteral("Vidmira's automation socket belongs to another user."));
}

} // namespace

FileDescriptor connectToAutomationSocket(const std::string& path, double deadline)
{
    if (path.size() > maximumSocketPathBytes)
        throw BridgeError(BridgeError::Kind::transport, QStringLiteral("Vidmira socket path is too long."));
    // A leading NUL byte would name an abstract socket, which no file permission guards.
    if (path.empty() || path.front() == '\0')
        failConnect(ENOENT);

    FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.valid())
        throw BridgeError(BridgeError::Kind::transport, QStringLiteral("Could not create IPC socket: ")
                                                            + systemErrorText(errno) + QStringLiteral("."));

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);

    for (;;) {
        limitBlockingWait(socket.get(), deadline);
        if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), length) == 0)
            break;
        int error = errno;
        if (error == EISCONN)
            break;
        if (error == EINTR && platform::processClock().uptime() < deadline)
            continue;
        if (error == EAGAIN || error == EINPROGRESS || error == EINTR)
            error = ETIMEDOUT;
        failConnect(error);
    }

    requireSameUser(socket.get());
    int flags = ::fcntl(socket.get(), F_GETFL);
    ::fcntl(socket.get(), F_SETFL, flags | O_NONBLOCK);
    return socket;
}

} // namespace vidmira::mcp
