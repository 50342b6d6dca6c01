#include "mcp/UnixSocketConnect.h"

#include "mcp/BridgeError.h"
#include "mcp/DescriptorWait.h"
#include "mcp/SystemErrorText.h"
#include "platform/time/Clock.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace vidmira::mcp {

namespace {

[[noreturn]] void failConnect(int error)
{
    throw BridgeError(BridgeError::Kind::transport,
                      QStringLiteral("Could not connect to Vidmira: ") + systemErrorText(error) + QStringLiteral("."));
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

    FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket.valid())
        throw BridgeError(BridgeError::Kind::transport, QStringLiteral("Could not create IPC socket: ")
                                                            + systemErrorText(errno) + QStringLiteral("."));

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
        bool timeLeft = platform::processClock().uptime() < deadline;
        if (error == EINTR && timeLeft)
            continue;
        if (error == EAGAIN && timeLeft) {
            pauseBriefly(deadline);
            continue;
        }
        failConnect(error == EAGAIN || error == EINTR ? ETIMEDOUT : error);
    }

    requireSameUser(socket.get());
    return socket;
}

} // namespace vidmira::mcp
