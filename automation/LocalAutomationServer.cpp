#include "automation/LocalAutomationServer.h"

#include "app/Console.h"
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
#include <future>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <set>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vidmira {

using platform::FileDescriptor;
using platform::systemErrorText;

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

    // The open connections, so that destruction can end them.
    std::mutex connectionsLock;
    std::condition_variable connectionsChanged;
    std::set<int> connections;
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
    bool isDestroying()
    {
        std::lock_guard lock(connectionsLock);
        return destroying;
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

// Runs one request's operation on the main thread and hands the reply object back; none
// when the operation was ended with the program's waits, so that its connection closes.
platform::MainTask<> runOnMain(AutomationOperations& operations, AutomationCall call,
                               std::shared_ptr<std::promise<std::optional<QJsonObject>>> reply)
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
    reply->set_value(std::move(response));
}

// Absent when no reply comes: the operation ended with the program, or the server is being
// destroyed before the operation answered.
std::optional<QJsonObject> executeOnMain(const std::shared_ptr<Core>& core, AutomationCall call)
{
    auto reply = std::make_shared<std::promise<std::optional<QJsonObject>>>();
    auto answered = reply->get_future();
    std::weak_ptr<Core> weakCore = core;
    platform::postToMain([weakCore, call = std::move(call), reply]() mutable {
        const auto alive = weakCore.lock();
        if (!alive) {
            reply->set_value(std::nullopt);
            return;
        }
        auto& operations = alive->options.operations();
        // Runs on by itself: the frame is freed when the operation has answered.
        auto task = runOnMain(operations, std::move(call), reply);
    });
    while (answered.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        if (core->isDestroying())
            return std::nullopt;
    }
    return answered.get();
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

bool processRequest(const std::shared_ptr<Core>& core, const QByteArray& line, int fd, std::mutex& writeLock)
{
    ParsedRequest parsed = parseRequestLine(line, core->token());
    if (!parsed.call)
        return writeReply(core, fd, writeLock, automationErrorResponse(parsed.id, parsed.errorMessage), parsed.id);
    const auto id = parsed.call->id;
    const auto reply = executeOnMain(core, std::move(*parsed.call));
    if (!reply)
        return false;
    return writeReply(core, fd, writeLock, *reply, id);
}

void handleClient(const std::shared_ptr<Core>& core, int fd)
{
    pthread_setname_np(pthread_self(), "VidmiraIPCConn");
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
        bool open = true;
        for (const auto& line : cut.lines) {
            if (!processRequest(core, line, fd, writeLock)) {
                open = false;
                break;
            }
        }
        if (open && cut.lineTooLong) {
            writeReply(core, fd, writeLock,
                       automationErrorResponse(std::nullopt, QStringLiteral("Request line is too long.")),
                       std::nullopt);
            open = false;
        }
        // Lines that arrived before a stop are still answered (and fail authentication).
        if (!open || !runningAtRead)
            break;
    }
}

void startConnection(const std::shared_ptr<Core>& core, FileDescriptor connection)
{
    {
        std::lock_guard lock(core->connectionsLock);
        if (int(core->connections.size()) >= core->options.maximumConnections) {
            sendWithoutWaiting(connection.get(),
                               automationErrorResponse(std::nullopt, QStringLiteral("Too many automation connections.")));
            return;
        }
        core->connections.insert(connection.get());
    }
    // Reads wait on poll and writes carry a time limit, so the descriptor never blocks.
    ::fcntl(connection.get(), F_SETFL, ::fcntl(connection.get(), F_GETFL) | O_NONBLOCK);
    const int fd = connection.release();
    std::thread([core, fd] {
        try {
            handleClient(core, fd);
        } catch (const std::exception& error) {
            Console::log(QStringLiteral("Local automation IPC connection failed: ") + QString::fromUtf8(error.what()));
        }
        {
            std::lock_guard lock(core->connectionsLock);
            core->connections.erase(fd);
            ::close(fd);
        }
        core->connectionsChanged.notify_all();
    }).detach();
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
    core_->options = std::move(options);
}

LocalAutomationServer::~LocalAutomationServer()
{
    stop();
    std::unique_lock lock(core_->connectionsLock);
    core_->destroying = true;
    for (const int fd : core_->connections)
        ::shutdown(fd, SHUT_RDWR);
    core_->connectionsChanged.wait(lock, [this] { return core_->connections.empty(); });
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
