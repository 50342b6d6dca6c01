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
#include "platform/dispatch/Condition.h"
#include "platform/dispatch/MainThread.h"
#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/ipc/ConnectionAcceptor.h"
#include "platform/ipc/SocketError.h"
#include "platform/ipc/UnixSocketConnect.h"
#include "platform/ipc/UnixSocketListen.h"
#include "platform/paths/HomeDirectory.h"
#include "platform/text/SystemErrorText.h"
#include "platform/time/Clock.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vidmira {

using platform::FileDescriptor;
using platform::systemErrorText;

namespace {

// What the main thread hands back for one request: its reply, or none (the connection
// closes unanswered).
struct Answer {
    std::uint64_t connection = 0;
    std::optional<QJsonObject> reply;
};

// Where the I/O thread stands: not made yet (or ended by a failure, to be made again by the
// next connection), serving, or done because the server is being destroyed.
enum class IOThreadState { none, serving, ended };

} // namespace

struct LocalAutomationServer::Core {
    Options options;
    platform::SerialQueue acceptQueue{"Vidmira.AutomationIPC.Accept"};

    // Guards the six fields below; held only to copy or set them.
    mutable threading::Mutex stateLock{"LocalAutomationServer.state"};
    FileDescriptor listener;
    bool running = false;
    std::optional<std::string> socketPath;
    std::optional<std::string> connectionInfoPath;
    QString authenticationToken;
    std::shared_ptr<platform::ipc::ConnectionAcceptor> acceptor;

    // What the accept queue, the main thread and the destructor hand the I/O thread, which
    // they wake through the eventfd. Guarded by handoffLock, held only to copy or set them.
    threading::Mutex handoffLock{"LocalAutomationServer.handoff"};
    threading::Condition ioThreadEnded;
    std::vector<FileDescriptor> arrivals;
    std::vector<Answer> answers;
    // The connections the I/O thread holds open, for the log at exit.
    std::size_t openConnections = 0;
    IOThreadState ioThread = IOThreadState::none;
    bool destroying = false;
    FileDescriptor wakeup;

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
    // Any thread, any number of times: the I/O thread looks at what was handed to it.
    void wake() const
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeup.get(), &one, sizeof one);
    }
};

namespace {

using Core = LocalAutomationServer::Core;

constexpr std::size_t readChunkBytes = 16384;
// How long one wait of the I/O thread lasts at most before it looks round again; every
// event it serves wakes it sooner.
constexpr int ioWaitSliceMilliseconds = 1000;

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

QString failureText(std::exception_ptr failure)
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

// The main thread's end of one request: it answers once, and gone unanswered (its work was
// dropped with the application object) it tells the I/O thread that no answer comes.
class ReplyHandoff {
public:
    ReplyHandoff(std::weak_ptr<Core> core, std::uint64_t connection)
        : core_(std::move(core))
        , connection_(connection)
    {
    }
    ~ReplyHandoff()
    {
        if (!answered_)
            hand(std::nullopt);
    }
    ReplyHandoff(const ReplyHandoff&) = delete;
    ReplyHandoff& operator=(const ReplyHandoff&) = delete;

    void answer(std::optional<QJsonObject> reply)
    {
        answered_ = true;
        hand(std::move(reply));
    }

private:
    void hand(std::optional<QJsonObject> reply)
    {
        const auto core = core_.lock();
        if (!core)
            return;
        {
            std::lock_guard lock(core->handoffLock);
            core->answers.push_back(Answer{connection_, std::move(reply)});
        }
        core->wake();
    }

    std::weak_ptr<Core> core_;
    std::uint64_t connection_;
    bool answered_ = false;
};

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

// True when the peer has closed the connection and left nothing unread.
bool peerHasClosed(int fd)
{
    pollfd entry{fd, 0, 0};
    if (::poll(&entry, 1, 0) != 1 || (entry.revents & POLLHUP) == 0)
        return false;
    int unread = 0;
    return ::ioctl(fd, FIONREAD, &unread) == 0 && unread == 0;
}

// One accepted connection, held by the I/O thread alone. Its lines are answered one at a
// time and in order: the next goes to the main thread once the reply before it has been
// written whole, and nothing more is read while lines wait, so what a peer may make the
// server hold is one read's lines and one reply.
struct Connection {
    Connection(std::uint64_t serial, FileDescriptor descriptor, qsizetype maximumLineBytes)
        : id(serial)
        , fd(std::move(descriptor))
        , reader(maximumLineBytes)
    {
    }
    ~Connection()
    {
        if (sendTimer != 0)
            platform::processClock().cancel(sendTimer);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const std::uint64_t id;
    FileDescriptor fd;
    RequestLineReader reader;
    // Read and not yet asked, in order; after them, when tooLong, the refusal of the line
    // that outgrew the bound.
    std::deque<QByteArray> lines;
    bool tooLong = false;
    // A request of it is with the main thread; its id, for a reply that cannot be encoded.
    bool awaitingAnswer = false;
    std::optional<QString> requestId;
    // The reply being written, how much of it is out, and by when the rest must be.
    QByteArray outgoing;
    qsizetype sent = 0;
    double sendDeadline = 0;
    platform::TimerId sendTimer = 0;
    // Nothing more is read: the peer has closed, or what was read arrived after a stop.
    // The connection closes once what it read is answered.
    bool readingEnded = false;
    // Closes once the reply being written is out (the line-too-long refusal).
    bool closeAfterWrite = false;

    bool hasWork() const { return awaitingAnswer || !lines.empty() || tooLong || !outgoing.isEmpty(); }
};

// The one thread that reads and writes every connection.
class ConnectionLoop {
public:
    explicit ConnectionLoop(std::shared_ptr<Core> core)
        : core_(std::move(core))
    {
    }

    // Serves until the server is destroyed.
    void run()
    {
        for (;;) {
            std::vector<FileDescriptor> arrivals;
            std::vector<Answer> answers;
            bool destroying = false;
            {
                std::lock_guard lock(core_->handoffLock);
                arrivals.swap(core_->arrivals);
                answers.swap(core_->answers);
                destroying = core_->destroying;
            }
            if (destroying) {
                closeAll();
                return;
            }
            for (auto& answer : answers)
                take(std::move(answer));
            for (auto& descriptor : arrivals)
                admit(std::move(descriptor));
            for (auto it = connections_.begin(); it != connections_.end();)
                it = guarded(it, [this](Connection& connection) { return advance(connection); });
            publishCount();
            wait();
        }
    }

    // After a failure of the loop itself: every connection closes.
    void closeAll()
    {
        for (auto& [id, connection] : connections_)
            ::shutdown(connection->fd.get(), SHUT_RDWR);
        connections_.clear();
        publishCount();
    }

private:
    using Connections = std::map<std::uint64_t, std::unique_ptr<Connection>>;

    // Runs step on one connection, which it closes when step says so or fails. Returns the
    // next position.
    template <typename Step>
    Connections::iterator guarded(Connections::iterator it, Step step)
    {
        bool keep = false;
        try {
            keep = step(*it->second);
        } catch (const std::exception& error) {
            Console::log(QStringLiteral("Local automation IPC connection failed: ") + QString::fromUtf8(error.what()));
        } catch (...) {
            Console::log(QStringLiteral("Local automation IPC connection failed."));
        }
        return keep ? std::next(it) : connections_.erase(it);
    }

    void publishCount()
    {
        std::lock_guard lock(core_->handoffLock);
        core_->openConnections = connections_.size();
    }

    // A connection counts toward the limit until it is closed. At the limit, those whose
    // peer has closed while nothing of theirs is under way are closed first, so a client
    // that reads its reply and at once connects again is not refused.
    void admit(FileDescriptor descriptor)
    {
        const auto limit = std::size_t(std::max(core_->options.maximumConnections, 0));
        if (connections_.size() >= limit) {
            std::erase_if(connections_, [](const auto& entry) {
                const Connection& connection = *entry.second;
                return !connection.awaitingAnswer && connection.lines.empty() && !connection.tooLong
                       && peerHasClosed(connection.fd.get());
            });
        }
        if (connections_.size() >= limit) {
            sendWithoutWaiting(descriptor.get(),
                               automationErrorResponse(std::nullopt, QStringLiteral("Too many automation connections.")));
            return;
        }
        ::fcntl(descriptor.get(), F_SETFL, ::fcntl(descriptor.get(), F_GETFL) | O_NONBLOCK);
        const std::uint64_t id = nextId_++;
        connections_.emplace(id, std::make_unique<Connection>(id, std::move(descriptor),
                                                              core_->options.maximumLineBytes));
    }

    void take(Answer answer)
    {
        const auto found = connections_.find(answer.connection);
        if (found == connections_.end())
            return;
        Connection& connection = *found->second;
        connection.awaitingAnswer = false;
        if (!answer.reply) {
            connections_.erase(found);
            return;
        }
        guarded(found, [&](Connection& c) {
            queueReply(c, *answer.reply);
            return true;
        });
    }

    void queueReply(Connection& connection, const QJsonObject& reply)
    {
        try {
            connection.outgoing = compactJsonLine(reply);
        } catch (const JsonEncodingError& error) {
            connection.outgoing = compactJsonLine(automationErrorResponse(connection.requestId,
                                                                          QString::fromUtf8(error.what())));
        }
        connection.sent = 0;
        connection.sendDeadline = platform::processClock().uptime() + core_->options.replySendTimeLimit;
    }

    // Moves the connection on as far as it goes without waiting. False when it is to close.
    bool advance(Connection& connection)
    {
        for (;;) {
            if (!connection.outgoing.isEmpty()) {
                if (!write(connection))
                    return false;
                if (!connection.outgoing.isEmpty())
                    return true;
                if (connection.closeAfterWrite)
                    return false;
            }
            if (connection.awaitingAnswer)
                return true;
            if (!connection.lines.empty()) {
                QByteArray line = std::move(connection.lines.front());
                connection.lines.pop_front();
                ask(connection, line);
                continue;
            }
            if (connection.tooLong) {
                connection.tooLong = false;
                connection.closeAfterWrite = true;
                connection.requestId.reset();
                queueReply(connection,
                           automationErrorResponse(std::nullopt, QStringLiteral("Request line is too long.")));
                continue;
            }
            return !connection.readingEnded;
        }
    }

    // The reply to one line: at once when the line is refused, else from the main thread.
    void ask(Connection& connection, const QByteArray& line)
    {
        ParsedRequest parsed = parseRequestLine(line, core_->token());
        connection.requestId = parsed.id;
        if (!parsed.call) {
            queueReply(connection, automationErrorResponse(parsed.id, parsed.errorMessage));
            return;
        }
        connection.requestId = parsed.call->id;
        connection.awaitingAnswer = true;
        auto reply = std::make_shared<ReplyHandoff>(core_, connection.id);
        std::weak_ptr<Core> weakCore = core_;
        platform::postToMain([weakCore, call = std::move(*parsed.call), reply = std::move(reply)]() mutable {
            const auto alive = weakCore.lock();
            if (!alive)
                return;
            auto& operations = alive->options.operations();
            // Runs on by itself: the frame is freed when the operation has answered.
            auto task = runOnMain(operations, std::move(call), std::move(reply));
        });
    }

    // False when the connection is done for: a reply that cannot be written whole within
    // the time limit shuts the connection down, so the peer never reads a torn line as a
    // reply.
    bool write(Connection& connection)
    {
        while (connection.sent < connection.outgoing.size()) {
            const ssize_t written = ::send(connection.fd.get(), connection.outgoing.constData() + connection.sent,
                                           std::size_t(connection.outgoing.size() - connection.sent),
                                           MSG_NOSIGNAL | MSG_DONTWAIT);
            if (written > 0) {
                connection.sent += written;
                continue;
            }
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (platform::processClock().uptime() >= connection.sendDeadline) {
                    ::shutdown(connection.fd.get(), SHUT_RDWR);
                    return false;
                }
                armSendTimer(connection);
                return true;
            }
            ::shutdown(connection.fd.get(), SHUT_RDWR);
            return false;
        }
        connection.outgoing = QByteArray();
        connection.sent = 0;
        if (connection.sendTimer != 0) {
            platform::processClock().cancel(connection.sendTimer);
            connection.sendTimer = 0;
        }
        return true;
    }

    // Wakes the loop when the reply's time is up, on whatever clock the process runs.
    void armSendTimer(Connection& connection)
    {
        if (connection.sendTimer != 0)
            return;
        std::weak_ptr<Core> weakCore = core_;
        const double delay = std::max(0.0, connection.sendDeadline - platform::processClock().uptime());
        connection.sendTimer = platform::processClock().schedule(delay, [weakCore] {
            if (const auto core = weakCore.lock())
                core->wake();
        });
    }

    // One read of what the connection sent. False when it is to close.
    bool read(Connection& connection)
    {
        char chunk[readChunkBytes];
        const ssize_t received = ::recv(connection.fd.get(), chunk, sizeof chunk, MSG_DONTWAIT);
        if (received < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        if (received <= 0) {
            connection.readingEnded = true;
            return true;
        }
        // Whether to go on is decided by the state when these bytes arrived, not after they
        // were answered: a stop that comes while a reply is on its way must not cut off the
        // peer before its next line has been read and refused. Lines that arrived before a
        // stop are still answered (and fail authentication).
        if (!core_->isRunning())
            connection.readingEnded = true;
        auto cut = connection.reader.append(chunk, received);
        for (auto& line : cut.lines)
            connection.lines.push_back(std::move(line));
        if (cut.lineTooLong) {
            connection.tooLong = true;
            connection.readingEnded = true;
        }
        return true;
    }

    // Waits for the eventfd, a connection that may be read (one with nothing under way) or
    // written (one with a reply going out), at most one slice; then serves what is ready.
    void wait()
    {
        std::vector<pollfd> entries;
        std::vector<Connection*> polled;
        entries.push_back(pollfd{core_->wakeup.get(), POLLIN, 0});
        for (auto& [id, connection] : connections_) {
            short events = 0;
            if (!connection->outgoing.isEmpty())
                events = POLLOUT;
            else if (!connection->hasWork() && !connection->readingEnded)
                events = POLLIN;
            // A connection waiting for the main thread is left out: a peer that has closed
            // would report its hang-up again and again.
            if (events == 0)
                continue;
            entries.push_back(pollfd{connection->fd.get(), events, 0});
            polled.push_back(connection.get());
        }
        const int ready = ::poll(entries.data(), nfds_t(entries.size()), ioWaitSliceMilliseconds);
        if (ready <= 0)
            return;
        if (entries[0].revents != 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t drained = ::read(core_->wakeup.get(), &count, sizeof count);
        }
        for (std::size_t i = 1; i < entries.size(); ++i) {
            if (entries[i].revents == 0 || (entries[i].events & POLLIN) == 0)
                continue;
            Connection* connection = polled[i - 1];
            const auto it = connections_.find(connection->id);
            guarded(it, [this](Connection& c) { return read(c); });
        }
    }

    std::shared_ptr<Core> core_;
    Connections connections_;
    std::uint64_t nextId_ = 1;
};

// The I/O thread, from its start to the server's destruction. No exception leaves it.
void serveConnections(const std::shared_ptr<Core>& core)
{
    pthread_setname_np(pthread_self(), "VidmiraIPC.IO");
    ConnectionLoop loop(core);
    bool failed = false;
    try {
        loop.run();
    } catch (...) {
        failed = true;
        Console::log(QStringLiteral("Local automation IPC connection failed: ") + failureText(std::current_exception()));
        loop.closeAll();
    }
    {
        std::lock_guard lock(core->handoffLock);
        core->openConnections = 0;
        // After a failure the next connection makes the thread again.
        core->ioThread = failed && !core->destroying ? IOThreadState::none : IOThreadState::ended;
        if (core->destroying)
            core->arrivals.clear();
    }
    core->ioThreadEnded.notify_all();
}

// Hands an accepted connection to the I/O thread, which is made with the first one.
void startConnection(const std::shared_ptr<Core>& core, FileDescriptor descriptor)
{
    bool start = false;
    {
        std::lock_guard lock(core->handoffLock);
        if (core->destroying)
            return;
        start = core->ioThread == IOThreadState::none;
        if (start)
            core->ioThread = IOThreadState::serving;
    }
    if (start) {
        try {
            core->options.startThread([core] { serveConnections(core); });
        } catch (...) {
            // Closed unanswered; the server goes on accepting, and the next connection tries
            // again.
            {
                std::lock_guard lock(core->handoffLock);
                core->ioThread = IOThreadState::none;
            }
            core->ioThreadEnded.notify_all();
            Console::log(QStringLiteral("Local automation IPC connection could not start: ")
                         + failureText(std::current_exception()) + QStringLiteral("."));
            return;
        }
    }
    {
        std::lock_guard lock(core->handoffLock);
        core->arrivals.push_back(std::move(descriptor));
    }
    core->wake();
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
    std::unique_lock lock(core_->handoffLock);
    core_->destroying = true;
    if (core_->wakeup.valid())
        core_->wake();
    // The I/O thread holds the core, so one that outlasts the wait harms nothing; it closes
    // every connection as soon as it runs.
    const auto limit = std::chrono::duration<double>(core_->options.connectionEndTimeLimit);
    if (!core_->ioThreadEnded.wait_for(lock, limit, [this] { return core_->ioThread != IOThreadState::serving; })) {
        const auto open = core_->openConnections + core_->arrivals.size();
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
        if (!core_->wakeup.valid()) {
            core_->wakeup = FileDescriptor(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
            if (!core_->wakeup.valid())
                throw std::system_error(errno, std::generic_category());
        }
        const QString token = makeAutomationToken();
        FileDescriptor listener = makeListener(paths.socketPath);
        auto acceptor = std::make_shared<platform::ipc::ConnectionAcceptor>(listener.get());
        {
            std::lock_guard lock(core_->stateLock);
            core_->listener = std::move(listener);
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
    FileDescriptor listener;
    std::optional<std::string> socketPath;
    std::optional<std::string> infoPath;
    QString token;
    std::shared_ptr<platform::ipc::ConnectionAcceptor> acceptor;
    {
        std::lock_guard lock(core_->stateLock);
        listener = std::move(core_->listener);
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
    listener.reset();
    if (socketPath)
        ::unlink(socketPath->c_str());
    if (socketPath && infoPath)
        ConnectionInfoFile::removeIfCurrent(*infoPath, text(*socketPath), token, std::int32_t(::getpid()));
}

} // namespace vidmira
