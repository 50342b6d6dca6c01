#include "mcp/MCPServer.h"
#include "mcp/RequestQueue.h"
#include "platform/ipc/DescriptorWait.h"
#include "platform/ipc/LineBuffer.h"

#include <QString>

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace vidmira::mcp {

namespace {

bool isBlank(const QByteArray& line)
{
    for (char byte : line) {
        if (byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r' || byte == '\f' || byte == '\v')
            continue;
        // Any other ASCII byte is text; beyond ASCII only Unicode can tell white space.
        if (static_cast<unsigned char>(byte) < 0x80)
            return false;
        return QString::fromUtf8(line).trimmed().isEmpty();
    }
    return true;
}

} // namespace

void MCPServer::run(int inputFd)
{
    // Tool calls may take minutes, so they are bounded and queue behind each other; every
    // other message is answered at once on a queue of its own, whatever the calls do.
    RequestQueue calls("vidmira-mcp.requests", maximumConcurrentMessages);
    RequestQueue messages("vidmira-mcp.messages", messageThreads);
    auto runCall = [&calls](std::function<void()> call) { calls.async(std::move(call)); };
    auto submit = [&](QByteArray line) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (isBlank(line))
            return;
        messages.async([this, &runCall, line = std::move(line)] { handle(line, runCall); });
    };

    platform::ipc::LineBuffer pending;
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
        while (std::optional<QByteArray> line = pending.takeLine())
            submit(std::move(*line));
    }
    if (QByteArray rest = pending.takeRest(); !rest.isEmpty())
        submit(std::move(rest));
    // The messages hand calls on, so they finish first.
    messages.waitUntilIdle();
    calls.waitUntilIdle();
}

} // namespace vidmira::mcp
