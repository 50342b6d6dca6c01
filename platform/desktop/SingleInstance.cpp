#include "platform/desktop/SingleInstance.h"

#include "platform/dispatch/MainThread.h"
#include "platform/log/PlatformLog.h"
#include "platform/paths/EnvironmentVariable.h"
#include "platform/time/MainTimer.h"

#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vidmira::platform {

namespace {

constexpr char raiseRequest[] = "raise\n";
// One short line: a client that has not sent it within this long is dropped.
constexpr double clientLineSeconds = 1.0;
constexpr std::size_t clientLineLimit = 15;

bool fillAddress(const std::string& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

std::string errorText()
{
    return std::strerror(errno);
}

} // namespace

std::string runtimeFolder()
{
    return environmentVariable("XDG_RUNTIME_DIR").value_or(std::string());
}

SingleInstance::SingleInstance(std::string folder, std::string name, int connectAttempts, QObject* parent)
    : QObject(parent)
    , folder_(std::move(folder))
    , lockPath_(folder_ + '/' + name + ".lock")
    , socketPath_(folder_ + '/' + name + "-instance.sock")
    , connectAttempts_(connectAttempts)
{
}

struct SingleInstance::Client {
    FileDescriptor fd;
    std::string received;
    std::unique_ptr<QSocketNotifier> notifier;
    platform::MainTimer deadline;
};

SingleInstance::~SingleInstance()
{
    clients_.clear();
    delete notifier_;
    listenFd_.reset();
    // The socket file goes before the lock, so a next instance never finds a dead socket
    // of a lock holder.
    if (socketOwned_)
        ::unlink(socketPath_.c_str());
    lockFd_.reset();
}

SingleInstance::Outcome SingleInstance::acquire()
{
    if (folder_.empty()) {
        logLine("No runtime folder (XDG_RUNTIME_DIR): a second instance cannot be detected.");
        return Outcome::unavailable;
    }
    lockFd_ = FileDescriptor(::open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!lockFd_.valid()) {
        logLine("Cannot open the instance lock " + lockPath_ + ": " + errorText());
        return Outcome::unavailable;
    }
    int locked;
    do {
        locked = ::flock(lockFd_.get(), LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        const bool heldElsewhere = errno == EWOULDBLOCK;
        if (!heldElsewhere)
            logLine("Cannot take the instance lock " + lockPath_ + ": " + errorText());
        lockFd_.reset();
        if (!heldElsewhere)
            return Outcome::unavailable;
        return askFirstInstanceToRaise() ? Outcome::otherRaised : Outcome::otherUnreachable;
    }
    if (!listen())
        logLine("Another instance could not reach this one: " + errorText());
    return Outcome::first;
}

bool SingleInstance::listen()
{
    sockaddr_un address;
    if (!fillAddress(socketPath_, address)) {
        errno = ENAMETOOLONG;
        return false;
    }
    listenFd_ = FileDescriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listenFd_.valid())
        return false;
    // Holding the lock makes any socket file there a leftover of an instance that died.
    ::unlink(socketPath_.c_str());
    if (::bind(listenFd_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(listenFd_.get(), 4) != 0) {
        const int saved = errno;
        listenFd_.reset();
        errno = saved;
        return false;
    }
    socketOwned_ = true;
    ::chmod(socketPath_.c_str(), 0600);
    notifier_ = new QSocketNotifier(listenFd_.get(), QSocketNotifier::Read);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { acceptRequests(); });
    return true;
}

void SingleInstance::acceptRequests()
{
    for (;;) {
        const int fd = ::accept4(listenFd_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        auto& client = *clients_.emplace_back(std::make_unique<Client>());
        client.fd = FileDescriptor(fd);
        client.notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(client.notifier.get(), &QSocketNotifier::activated, this, [this, &client] { readFrom(client); });
        client.deadline.start(clientLineSeconds, false, [this, &client] { drop(client); });
        readFrom(client); // what already arrived with the connection
    }
}

void SingleInstance::readFrom(Client& client)
{
    if (!client.fd.valid())
        return;
    for (;;) {
        char buffer[clientLineLimit];
        const std::size_t room = clientLineLimit - client.received.size();
        const auto count = ::read(client.fd.get(), buffer, room);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return; // the rest later, or never: the deadline ends it
        if (count > 0)
            client.received.append(buffer, static_cast<std::size_t>(count));
        const bool lineEnded = client.received.find('\n') != std::string::npos;
        if (count > 0 && !lineEnded && client.received.size() < clientLineLimit)
            continue;
        const bool raise = client.received == raiseRequest;
        drop(client);
        if (raise && raise_)
            raise_();
        return;
    }
}

void SingleInstance::drop(Client& client)
{
    if (!client.fd.valid())
        return;
    client.deadline.stop();
    client.notifier->setEnabled(false);
    client.fd.reset();
    // Freed once the notifier's or the timer's handler that got here has returned.
    QPointer<SingleInstance> self(this);
    platform::postToMain([self, gone = &client] {
        if (self)
            self->clients_.remove_if([gone](const std::unique_ptr<Client>& held) { return held.get() == gone; });
    });
}

bool SingleInstance::askFirstInstanceToRaise() const
{
    sockaddr_un address;
    if (!fillAddress(socketPath_, address))
        return false;
    for (int attempt = 0; attempt < connectAttempts_; ++attempt) {
        if (attempt > 0)
            ::poll(nullptr, 0, 100);
        const FileDescriptor connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (!connection.valid())
            return false;
        if (::connect(connection.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            const auto written = ::send(connection.get(), raiseRequest, sizeof raiseRequest - 1, MSG_NOSIGNAL);
            return written == static_cast<ssize_t>(sizeof raiseRequest - 1);
        }
    }
    return false;
}

} // namespace vidmira::platform
