#include "mcp/MCPServer.h"
#include "mcp/RequestQueue.h"
#include "platform/ipc/DescriptorWait.h"

#include <QString>

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace vidmira::mcp {

namespace {

bool isBlank(const QByteArray& line)
{
    for (char byte : line) {
        if (byte != ' ' && byte != '\t' && byte != '\n' && byte != '\r' && byte != '\f' && byte != '\v')
            return QString::fromUtf8(line).trimmed().isEmpty();
    }
    return true;
}

} // namespace

void MCPServer::run(int inputFd)
{
    RequestQueue queue("vidmira-mcp.requests", maximumConcurrentMessages);
    auto submit = [&](QByteArray line) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (isBlank(line))
            return;
        queue.async([this, line = std::move(line)] { handle(line); });
    };

    QByteArray pending;
    char chunk[65536];
    for (;;) {
        ssize_t count = ::read(inputFd, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A client may hand over a non-blocking descriptor: no input yet is not its end.
            platform::ipc::waitForDescriptor(inputFd, POLLIN, platform::ipc::noDeadline);
            continue;
        }
        if (count <= 0)
            break;
        pending.append(chunk, static_cast<qsizetype>(count));
        qsizetype start = 0;
        for (qsizetype feed = pending.indexOf('\n'); feed >= 0; feed = pending.indexOf('\n', start)) {
            submit(pending.mid(start, feed - start));
            start = feed + 1;
        }
        pending.remove(0, start);
    }
    if (!pending.isEmpty())
        submit(pending);
    queue.waitUntilIdle();
}

} // namespace vidmira::mcp
