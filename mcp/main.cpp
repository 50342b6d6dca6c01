#include "mcp/MCPServer.h"
#include "mcp/VidmiraIPCClient.h"
#include "platform/ipc/DescriptorWait.h"

#include <QtGlobal>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// Standard output carries nothing but answer lines. When the client has closed it, the
// answer is lost; the bridge goes on until its input ends.
void writeToStandardOutput(const QByteArray& line)
{
    const char* next = line.constData();
    auto remaining = static_cast<std::size_t>(line.size());
    while (remaining > 0) {
        ssize_t written = ::write(STDOUT_FILENO, next, remaining);
        if (written < 0 && errno == EINTR)
            continue;
        // On a non-blocking descriptor a full pipe must not tear the line: wait for room.
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            vidmira::platform::ipc::waitForDescriptor(STDOUT_FILENO, POLLOUT, vidmira::platform::ipc::noDeadline);
            continue;
        }
        if (written <= 0)
            return;
        next += written;
        remaining -= static_cast<std::size_t>(written);
    }
}

// A standard descriptor that the client left closed would be handed to the next file the
// bridge opens: answer lines would go into the application's socket. Each closed one is
// opened on /dev/null first.
void openClosedStandardDescriptors()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        int opened = ::open("/dev/null", O_RDWR);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

} // namespace

int main()
{
    openClosedStandardDescriptors();
    // A closed peer (a socket or standard output) must give an error, not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    // Standard error stays silent: a library warning must not reach the MCP client's log.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});

    vidmira::mcp::VidmiraIPCClient client;
    vidmira::mcp::MCPServer server(client, writeToStandardOutput);
    server.run(STDIN_FILENO);
    return 0;
}
