#include "automation/LocalAutomationServer.h"

#include "foundation/Console.h"
#include "automation/AutomationMethodTable.h"
#include "automation/AutomationRequest.h"
#include "automation/AutomationToken.h"
#include "automation/ConnectionInfoFile.h"
#include "automation/ErrorDescription.h"
#include "automation/IPCError.h"
#include "automation/JsonLine.h"
#include "automation/LogRateLimit.h"
#include "automation/PrivateFolder.h"
#include "automation/RequestLineReader.h"
#include "automation/VidmiraAutomationService.h"
#include "platform/coro/SuspendedWaits.h"
#include "platform/dispatch/MainThread.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/ipc/ConnectionAcceptor.h"
#include "platform/ipc/DescriptorWait.h"
#include "platform/ipc/SocketError.h"
#include "platform/ipc/SocketLineIO.h"
#include "platform/ipc/UnixSocketConnect.h"
#include "platform/ipc/UnixSocketListen.h"
#include "platform/paths/HomeDirectory.h"
#include "platform/text/SystemErrorText.h"
#include "platform/time/Clock.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fcntl.h>
#include <algorithm>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <map>
#include <sys/ioctl.h>
#include <system_error>
#include <vector>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vidmira {

using platform::FileDescriptor;
using platform::systemErrorText;

namespace {

// One accepted connection, shared by its thread, the main thread's replies and the server.
struct Connection {
    explicit Connection(int descriptor)
        : fd(descriptor)
    {
    }
    const int fd;
    // True while a request read from it is under way: until the last reply of what arrived
    // is about to be written.
    std::atomic<bool> busy{false};
    // Set under the server's connectionsLock: it no longer counts toward the limit, because
    // its peer has closed while nothing of it was under way, and its thread is about to end.
    bool released = false;

    // Guards the three fields below; the connection's thread waits on changed for a reply.
    std::mutex lock;
    std::condition_variable changed;
    // The main thread's answer to the request under way: a reply, or none (the connection
    // closes unanswered).
    std::optional<std::optional<QJsonObject>> answer;
    // The server is being destroyed: no answer is waited for any more.
    bool abandoned = false;

    void hand(std::optional<QJsonObject> reply)
    {
        {
            std::lock_guard guard(lock);
            if (!answer)
                answer.emplace(std::move(reply));
        }
        changed.notify_all();
    }
    void abandon()
    {
        {
            std::lock_guard guard(lock);
            abandoned = true;
        }
        changed.notify_all();
    }
};

// The main thread's end of one request: it answers once, and gone unanswered (its work was
// dropped with the application object) it tells the connection that no answer comes.
class ReplyHandoff {
public:
    explicit ReplyHandoff(std::shared_ptr<Connection> connection)
        : connection_(std::move(connection))
    {
    }
    ~ReplyHandoff()
    {
        if (!answered_)
            connection_->hand(std::nullopt);
    }
    ReplyHandoff(const ReplyHandoff&) = delete;
    ReplyHandoff& operator=(const ReplyHandoff&) = delete;

    void answer(std::optional<QJsonObject> reply)
    {
        answered_ = true;
        connection_->hand(std::move(reply));
    }

private:
    std::shared_ptr<Connection> connection_;
    bool answered_ = false;
};

} // namespace

struct LocalAutomationServer::Core {
    Options options;
    platform::SerialQueue acceptQueue{"Vidmira.AutomationIPC.Accept"};

    // Guards the five fields below; held only to copy or set them.
    mutable std::mutex stateLock;
    int listenerFileDescriptor = -1;
    bool running = false;
    std::optional<std::string> socketPath;
    std::optional<std::string> connectionInfoPath;
    QString authenticationToken;
    std::shared_ptr<platform::ipc::ConnectionAcceptor> acceptor;

    // The open connections by descriptor, so that destruction can end them; each holds a
    // thread. Guarded by connectionsLock, with destroying.
    std::mutex connectionsLock;
    std::condition_variable connectionsChanged;
    std::map<int, std::shared_ptr<Connection>> connections;
    bool destroying = false;

    LogRateLimit acceptFailureLog{acceptFailureLogInterval};

    bool isRunning() const
    {
        std::lock_guard lock(stateLock);
        return running;
    }
    QString token() const
    {
        std::lock_guard lock(stateLock);
        return authenticationToken;
    }
};

namespace {

using Core = LocalAutomationServer::Core;

QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

IPCError listenerFailure(const platform::ipc::SocketError& error)
{
    using Kind = platform::ipc::SocketError::Kind;
    switch (error.kind()) {
    case Kind::pathTooLong:
        return IPCError::transport(QStringLiteral("Automation socket path is too long."));
    case Kind::cannotCreate:
        return IPCError::transport(QStringLiteral("Could not create automation socket: ")
                                   + systemErrorText(error.systemError()) + QStringLiteral("."));
    default:
        return IPCError::transport(QStringLiteral("Could not bind automation socket: ")
                                   + systemErrorText(error.systemError()) + QStringLiteral("."));
    }
}

// Sends a reply that fits any empty socket buffer, without waiting: used where no thread
// may be held up by the peer.
void sendWithoutWaiting(int fd, const QJsonObject& reply)
{
    const QByteArray bytes = compactJsonLine(reply);
    [[maybe_unused]] const ssize_t sent = ::send(fd, bytes.constData(), std::size_t(bytes.size()),
                                                 MSG_NOSIGNAL | MSG_DONTWAIT);
}

// The text of a failure to start a connection's thread.
QString threadStartFailure(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::system_error& error) {
        return systemErrorText(error.code().value());
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// Runs one request's operation on the main thread and hands the reply object back; none
// when the operation was ended with the program's waits, so that its connection closes.
platform::MainTask<> runOnMain(AutomationOperations& operations, AutomationCall call,
                               std::shared_ptr<ReplyHandoff> reply)
{
    std::optional<QJsonObject> response;
    try {
        auto running = AutomationMethodTable::execute(operations, call.method, std::move(call.params));
        const QJsonValue result = co_await running;
        response = automationResponse(call.id, result);
    } catch (const platform::WaitsEnded&) {
        // The application is ending: the connection closes unanswered, as the process would.
    } catch (...) {
        response = automationErrorResponse(call.id, errorDescription(std::current_exception()));
    }
    reply->answer(std::move(response));
}

// Absent when no reply comes: the operation ended with the program, or the server is
// being destroyed. Waits without polling: the main thread's answer, the application object
// dropping the request, or the destruction wake it.
std::optional<QJsonObject> executeOnMain(const std::shared_ptr<Core>& core,
                                         const std::shared_ptr<Connection>& connection, AutomationCall call)
{
    {
        std::lock_guard guard(connection->lock);
        connection->answer.reset();
    }
    auto reply = std::make_shared<ReplyHandoff>(connection);
    std::weak_ptr<Core> weakCore = core;
    platform::postToMain([weakCore, call = std::move(call), reply = std::move(reply)]() mutable {
        const auto alive = weakCore.lock();
        if (!alive)
            return;
        auto& operations = alive->options.operations();
        // Runs on by itself: the frame is freed when the operation has answered.
        auto task = runOnMain(operations, std::move(call), std::move(reply));
    });
    std::unique_lock guard(connection->lock);
    connection->changed.wait(guard, [&] { return connection->answer || connection->abandoned; });
    if (!connection->answer)
        return std::nullopt;
    return std::move(*connection->answer);
}

// False when the connection is done for: a reply that cannot be written whole within the
// time limit shuts the connection down, so the peer never reads a torn line as a reply.
bool writeReply(const std::shared_ptr<Core>& core, int fd, std::mutex& writeLock, const QJsonObject& reply,
                const std::optional<QString>& id)
{
    QByteArray bytes;
    try {
        bytes = compactJsonLine(reply);
    } catch (const JsonEncodingError& error) {
        bytes = compactJsonLine(automationErrorResponse(id, QString::fromUtf8(error.what())));
    }
    std::lock_guard lock(writeLock);
    try {
        platform::ipc::writeAll(fd, bytes, platform::processClock().uptime() + core->options.replySendTimeLimit);
        return true;
    } catch (const platform::ipc::SocketError&) {
        ::shutdown(fd, SHUT_RDWR);
        return false;
    }
}

// The reply to one line; none when the connection is to close unanswered.
std::optional<QJsonObject> replyTo(const std::shared_ptr<Core>& core, const std::shared_ptr<Connection>& connection,
                                   const QByteArray& line, std::optional<QString>& id)
{
    ParsedRequest parsed = parseRequestLine(line, core->token());
    id = parsed.id;
    if (!parsed.call)
        return automationErrorResponse(parsed.id, parsed.errorMessage);
    id = parsed.call->id;
    return executeOnMain(core, connection, std::move(*parsed.call));
}

void handleClient(const std::shared_ptr<Core>& core, const std::shared_ptr<Connection>& connection)
{
    pthread_setname_np(pthread_self(), "VidmiraIPCConn");
    const int fd = connection->fd;
    std::mutex writeLock;
    if (!core->isRunning())
        return;
    RequestLineReader reader(core->options.maximumLineBytes);
    char chunk[16384];
    for (;;) {
        const ssize_t received = ::recv(fd, chunk, sizeof chunk, 0);
        if (received < 0 && errno == EINTR)
            continue;
        if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            platform::ipc::waitForDescriptor(fd, POLLIN, platform::ipc::noDeadline);
            continue;
        }
        if (received <= 0)
            break;
        // Whether to go on is decided by the state when these bytes arrived, not after
        // they were answered: a stop that comes while a reply is on its way must not cut
        // off the peer before its next line has been read and refused.
        const bool runningAtRead = core->isRunning();
        const auto cut = reader.append(chunk, received);
        if (!cut.lines.empty() || cut.lineTooLong)
            connection->busy = true;
        bool open = true;
        for (std::size_t i = 0; i < cut.lines.size(); ++i) {
            std::optional<QString> id;
            const std::optional<QJsonObject> reply = replyTo(core, connection, cut.lines[i], id);
            if (!reply) {
                open = false;
                break;
            }
            // Idle once the last reply is on its way: a peer that reads it and closes frees
            // its slot at once, before this thread has seen the end of the stream.
            if (i + 1 == cut.lines.size() && !cut.lineTooLong)
                connection->busy = false;
            if (!writeReply(core, fd, writeLock, *reply, id)) {
                open = false;
                break;
            }
        }
        if (open && cut.lineTooLong) {
            connection->busy = false;
            writeReply(core, fd, writeLock,
                       automationErrorResponse(std::nullopt, QStringLiteral("Request line is too long.")),
                       std::nullopt);
            open = false;
        }
        connection->busy = false;
        // Lines that arrived before a stop are still answered (and fail authentication).
        if (!open || !runningAtRead)
            break;
    }
}

// The thread of one connection, from its first read to its descriptor's close.
void runConnection(const std::shared_ptr<Core>& core, const std::shared_ptr<Connection>& connection)
{
    try {
        handleClient(core, connection);
    } catch (const std::exception& error) {
        Console::log(QStringLiteral("Local automation IPC connection failed: ") + QString::fromUtf8(error.what()));
    } catch (...) {
        Console::log(QStringLiteral("Local automation IPC connection failed."));
    }
    {
        std::lock_guard lock(core->connectionsLock);
        core->connections.erase(connection->fd);
        ::close(connection->fd);
    }
    core->connectionsChanged.notify_all();
}

// True when the peer has closed the connection and left nothing unread: its thread has
// nothing more to answer and ends at its next read.
bool peerHasClosed(int fd)
{
    pollfd entry{fd, 0, 0};
    if (::poll(&entry, 1, 0) != 1 || (entry.revents & POLLHUP) == 0)
        return false;
    int unread = 0;
    return ::ioctl(fd, FIONREAD, &unread) == 0 && unread == 0;
}

// The connections that count toward the limit. At the limit, those whose peer has closed
// while none of their requests was under way are released first: their threads are about
// to end, and a client that reads its reply and at once connects again is not refused.
// Under connectionsLock, which the connections' threads hold to close their descriptors, so
// every descriptor looked at is still the connection's.
int countedConnections(Core& core)
{
    const auto counted = [&core] {
        return int(std::count_if(core.connections.begin(), core.connections.end(),
                                 [](const auto& entry) { return !entry.second->released; }));
    };
    if (counted() < core.options.maximumConnections)
        return counted();
    for (const auto& [fd, connection] : core.connections) {
        if (!connection->released && !connection->busy && peerHasClosed(fd))
            connection->released = true;
    }
    return counted();
}

void startConnection(const std::shared_ptr<Core>& core, FileDescriptor descriptor)
{
    auto connection = std::make_shared<Connection>(descriptor.get());
    {
        std::unique_lock lock(core->connectionsLock);
        if (countedConnections(*core) >= core->options.maximumConnections) {
            lock.unlock();
            sendWithoutWaiting(descriptor.get(),
                               automationErrorResponse(std::nullopt, QStringLiteral("Too many automation connections.")));
            return;
        }
        core->connections.emplace(descriptor.get(), connection);
    }
    // Reads wait on poll and writes carry a time limit, so the descriptor never blocks.
    ::fcntl(descriptor.get(), F_SETFL, ::fcntl(descriptor.get(), F_GETFL) | O_NONBLOCK);
    try {
        core->options.startThread([core, connection] { runConnection(core, connection); });
    } catch (...) {
        // Closed unanswered; the server goes on accepting.
        {
            std::lock_guard lock(core->connectionsLock);
            core->connections.erase(connection->fd);
        }
        core->connectionsChanged.notify_all();
        Console::log(QStringLiteral("Local automation IPC connection could not start: ")
                     + threadStartFailure(std::current_exception()) + QStringLiteral("."));
        return;
    }
    // The connection's thread owns the descriptor from here on and closes it.
    [[maybe_unused]] const int owned = descriptor.release();
}

void acceptConnections(const std::shared_ptr<Core>& core, std::shared_ptr<platform::ipc::ConnectionAcceptor> acceptor)
{
    const auto reportFailure = [&core](int error) {
        if (core->isRunning() && core->acceptFailureLog.allow(platform::processClock().uptime()))
            Console::log(QStringLiteral("Local automation IPC accept failed: ") + systemErrorText(error)
                         + QStringLiteral("."));
    };
    while (core->isRunning()) {
        FileDescriptor connection = acceptor->next(reportFailure);
        if (!connection.valid())
            return;
        const auto peer = core->options.peerCredentials(connection.get());
        if (!peer || peer->uid != ::geteuid()) {
            Console::log(QStringLiteral("Refused a local automation IPC connection from another user")
                         + (peer ? QStringLiteral(" (uid ") + QString::number(peer->uid) + QStringLiteral(").")
                                 : QStringLiteral(".")));
            continue;
        }
        startConnection(core, std::move(connection));
    }
}

} // namespace

LocalAutomationServer::LocalAutomationServer()
    : LocalAutomationServer(Options{})
{
}

LocalAutomationServer::LocalAutomationServer(Options options)
    : core_(std::make_shared<Core>())
{
    if (!options.operations)
        options.operations = []() -> AutomationOperations& { return VidmiraAutomationService::shared(); };
    if (!options.peerCredentials)
        options.peerCredentials = platform::ipc::kernelPeerCredentials();
    if (!options.startThread)
        options.startThread = [](std::function<void()> work) { std::thread(std::move(work)).detach(); };
    core_->options = std::move(options);
}

LocalAutomationServer::~LocalAutomationServer()
{
    stop();
    std::unique_lock lock(core_->connectionsLock);
    core_->destroying = true;
    for (const auto& [fd, connection] : core_->connections) {
        ::shutdown(fd, SHUT_RDWR);
        connection->abandon();
    }
    // Each thread holds the core, so one that outlasts the wait harms nothing.
    const auto limit = std::chrono::duration<double>(core_->options.connectionEndTimeLimit);
    if (!core_->connectionsChanged.wait_for(lock, limit, [this] { return core_->connections.empty(); })) {
        const auto open = core_->connections.size();
        lock.unlock();
        Console::log(QStringLiteral("Local automation IPC connections still open at exit: ") + QString::number(open)
                     + QStringLiteral("."));
    }
}

bool LocalAutomationServer::isRunning() const
{
    return core_->isRunning();
}

std::optional<IPCPaths> LocalAutomationServer::paths() const
{
    std::lock_guard lock(core_->stateLock);
    if (!core_->socketPath || !core_->connectionInfoPath)
        return std::nullopt;
    return IPCPaths{*core_->socketPath, *core_->connectionInfoPath};
}

IPCPaths LocalAutomationServer::preparePaths(const std::string& home, const std::string& runtimeFolder)
{
    IPCPaths paths;
    paths.connectionInfoPath = ConnectionInfoFile::prepare(home);
    if (runtimeFolder.empty())
        throw IPCError::transport(
            QStringLiteral("The user's runtime folder is unknown: XDG_RUNTIME_DIR is not set."));
    requirePrivateFolder(runtimeFolder, false);
    paths.socketPath = runtimeFolder + (runtimeFolder.back() == '/' ? "" : "/") + "vidmira-mcp-"
                       + std::to_string(::getpid()) + ".sock";
    if (paths.socketPath.size() > platform::ipc::maximumSocketPathBytes)
        throw IPCError::transport(QStringLiteral("Automation socket path is too long."));
    return paths;
}

FileDescriptor LocalAutomationServer::makeListener(const std::string& path)
{
    // A socket file left by an earlier run would make bind fail.
    ::unlink(path.c_str());
    FileDescriptor listener;
    try {
        listener = platform::ipc::listenOnUnixSocket(path, listenBacklog);
    } catch (const platform::ipc::SocketError& error) {
        throw listenerFailure(error);
    }
    const auto insecure = [&path](const QString& reason) {
        ::unlink(path.c_str());
        return IPCError::transport(QStringLiteral("Could not secure automation socket: ") + reason
                                   + QStringLiteral("."));
    };
    if (::chmod(path.c_str(), 0600) != 0)
        throw insecure(systemErrorText(errno));
    struct stat info{};
    if (::lstat(path.c_str(), &info) != 0)
        throw insecure(systemErrorText(errno));
    if (!S_ISSOCK(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 07777) != 0600)
        throw insecure(QStringLiteral("its owner or mode is not this user's 0600"));
    return listener;
}

void LocalAutomationServer::start()
{
    {
        std::unique_lock lock(core_->stateLock);
        if (core_->running) {
            const auto socketPath = core_->socketPath;
            const auto infoPath = core_->connectionInfoPath;
            const QString token = core_->authenticationToken;
            lock.unlock();
            if (socketPath && infoPath && !token.isEmpty()) {
                try {
                    ConnectionInfoFile::write(*infoPath, ConnectionInfo::current(text(*socketPath), token));
                } catch (...) {
                    Console::log(QStringLiteral("Failed to refresh local automation IPC connection information: ")
                                 + errorDescription(std::current_exception()));
                }
            }
            return;
        }
    }
    try {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        const IPCPaths paths = preparePaths(core_->options.home.value_or(platform::homeDirectory()),
                                            core_->options.runtimeFolder.value_or(runtime ? runtime : ""));
        const QString token = makeAutomationToken();
        FileDescriptor listener = makeListener(paths.socketPath);
        auto acceptor = std::make_shared<platform::ipc::ConnectionAcceptor>(listener.get());
        {
            std::lock_guard lock(core_->stateLock);
            core_->listenerFileDescriptor = listener.release();
            core_->socketPath = paths.socketPath;
            core_->connectionInfoPath = paths.connectionInfoPath;
            core_->authenticationToken = token;
            core_->acceptor = acceptor;
            core_->running = true;
        }
        ConnectionInfoFile::write(paths.connectionInfoPath, ConnectionInfo::current(text(paths.socketPath), token));
        Console::log("Local automation IPC is ready.");
        core_->acceptQueue.async([core = core_, acceptor] { acceptConnections(core, acceptor); });
    } catch (...) {
        Console::log(QStringLiteral("Failed to start local automation IPC: ")
                     + errorDescription(std::current_exception()));
        stop();
    }
}

void LocalAutomationServer::stop()
{
    int listener = -1;
    std::optional<std::string> socketPath;
    std::optional<std::string> infoPath;
    QString token;
    std::shared_ptr<platform::ipc::ConnectionAcceptor> acceptor;
    {
        std::lock_guard lock(core_->stateLock);
        listener = std::exchange(core_->listenerFileDescriptor, -1);
        socketPath = std::exchange(core_->socketPath, std::nullopt);
        infoPath = std::exchange(core_->connectionInfoPath, std::nullopt);
        token = std::exchange(core_->authenticationToken, QString());
        acceptor = std::exchange(core_->acceptor, nullptr);
        core_->running = false;
    }
    if (acceptor) {
        acceptor->stop();
        // The accept loop has ended once the queue has run everything before this.
        core_->acceptQueue.sync([] {});
    }
    if (listener >= 0)
        ::close(listener);
    if (socketPath)
        ::unlink(socketPath->c_str());
    if (socketPath && infoPath)
        ConnectionInfoFile::removeIfCurrent(*infoPath, text(*socketPath), token, std::int32_t(::getpid()));
}

} // namespace vidmira
