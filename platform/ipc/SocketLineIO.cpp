#include "platform/ipc/SocketLineIO.h"

#include "platform/ipc/DescriptorWait.h"
#include "platform/ipc/SocketError.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>

namespace vidmira::platform::ipc {

namespace {

constexpr std::size_t readChunkBytes = 16384;

} // namespace

void writeAll(int fd, const QByteArray& bytes, double deadline)
{
    const char* next = bytes.constData();
    auto remaining = static_cast<std::size_t>(bytes.size());
    while (remaining > 0) {
        ssize_t written = ::send(fd, next, remaining, MSG_NOSIGNAL);
        if (written > 0) {
            next += written;
            remaining -= static_cast<std::size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitForDescriptor(fd, POLLOUT, deadline))
                throw SocketError(SocketError::Kind::writeFailed, ETIMEDOUT);
            continue;
        }
        throw SocketError(SocketError::Kind::writeFailed, written < 0 ? errno : EPIPE);
    }
}

QByteArray readLine(int fd, double deadline, qsizetype limitBytes)
{
    QByteArray line;
    char chunk[readChunkBytes];
    for (;;) {
        ssize_t received = ::recv(fd, chunk, sizeof chunk, 0);
        if (received < 0 && errno == EINTR)
            continue;
        if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitForDescriptor(fd, POLLIN, deadline))
                throw SocketError(SocketError::Kind::timedOut);
            continue;
        }
        if (received <= 0)
            throw SocketError(SocketError::Kind::closedByPeer, received < 0 ? errno : 0);

        auto size = static_cast<std::size_t>(received);
        const void* feed = std::memchr(chunk, '\n', size);
        std::size_t kept = feed != nullptr ? static_cast<std::size_t>(static_cast<const char*>(feed) - chunk) : size;
        if (line.size() + static_cast<qsizetype>(kept) > limitBytes)
            throw SocketError(SocketError::Kind::lineTooLong);
        line.append(chunk, static_cast<qsizetype>(kept));
        if (feed != nullptr)
            return line;
    }
}

} // namespace vidmira::platform::ipc
