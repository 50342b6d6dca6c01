#pragma once

#include "platform/io/FileDescriptor.h"
#include "platform/ipc/SocketError.h"
#include "platform/ipc/SocketLineIO.h"
#include "platform/ipc/UnixSocketConnect.h"
#include "platform/time/Clock.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

namespace vidmira::tests {

// Runs the main thread's events until the future is ready: the server's requests are
// carried out there while a client thread waits for the reply. Gives up after a while of
// real time, so that a fault fails the test instead of hanging it.
template <typename T>
T pumpUntilReady(std::future<T>& future, int seconds = 30)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (future.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
        QCoreApplication::processEvents();
        if (std::chrono::steady_clock::now() > giveUp)
            throw std::runtime_error("no answer in time");
    }
    return future.get();
}

// A client of the automation socket, as vidmira-mcp is one.
class SocketClient {
public:
    explicit SocketClient(const std::string& path)
        : fd_(platform::ipc::connectUnixSocket(path, platform::processClock().uptime() + 10))
    {
    }
    int fd() const { return fd_.get(); }
    // How long a reply may take (20 s unless set): text recognition of a full frame on a
    // busy machine takes longer.
    void setReplyTimeout(int seconds) { replySeconds_ = seconds; }
    void send(const QByteArray& bytes) { platform::ipc::writeAll(fd_.get(), bytes, platform::processClock().uptime() + 10); }
    // The next reply line, read on a helper thread while the main thread serves the request.
    // Throws SocketError (closedByPeer) when the server closes first.
    QByteArray readLine()
    {
        auto line = std::async(std::launch::async, [this] { return nextLine(); });
        return pumpUntilReady(line, replySeconds_ + 10);
    }
    // The next reply line, read on the calling thread: for clients on threads of their own
    // while the main thread serves the requests.
    QByteArray readLineOnThisThread() { return nextLine(); }
    QJsonObject request(const QByteArray& line)
    {
        send(line + "\n");
        return QJsonDocument::fromJson(readLine()).object();
    }
    // True once poll reports one of the events on the connection; the main thread's events
    // run meanwhile. False after a while of real time, so that a fault fails the test.
    bool waitFor(short events, int seconds = 30)
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        for (;;) {
            QCoreApplication::processEvents();
            pollfd entry{fd_.get(), events, 0};
            if (::poll(&entry, 1, 10) == 1 && (entry.revents & events) != 0)
                return true;
            if (std::chrono::steady_clock::now() > giveUp)
                return false;
        }
    }
    // True when the server closed the connection without sending anything more.
    bool closedWithoutReply()
    {
        auto ended = std::async(std::launch::async, [this] {
            try {
                nextLine();
                return false;
            } catch (const platform::ipc::SocketError& error) {
                return error.kind() == platform::ipc::SocketError::Kind::closedByPeer && buffer_.isEmpty();
            }
        });
        return pumpUntilReady(ended);
    }

private:
    QByteArray nextLine()
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(replySeconds_);
        for (;;) {
            if (const auto feed = buffer_.indexOf('\n'); feed >= 0) {
                QByteArray line = buffer_.left(feed);
                buffer_.remove(0, feed + 1);
                return line;
            }
            if (std::chrono::steady_clock::now() > giveUp)
                throw platform::ipc::SocketError(platform::ipc::SocketError::Kind::timedOut);
            pollfd entry{fd_.get(), POLLIN, 0};
            ::poll(&entry, 1, 100);
            char chunk[65536];
            const ssize_t got = ::recv(fd_.get(), chunk, sizeof chunk, MSG_DONTWAIT);
            if (got > 0)
                buffer_.append(chunk, got);
            else if (got == 0 || (errno != EAGAIN && errno != EINTR))
                throw platform::ipc::SocketError(platform::ipc::SocketError::Kind::closedByPeer);
        }
    }

    platform::FileDescriptor fd_;
    QByteArray buffer_;
    int replySeconds_ = 20;
};

inline int modeOf(const std::string& path)
{
    struct stat info{};
    if (::lstat(path.c_str(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

// A home folder and a runtime folder (0700) of their own, short enough for socket paths.
struct ServerFolders {
    QTemporaryDir root{QStringLiteral("/tmp/vas-XXXXXX")};
    std::string home = root.path().toStdString() + "/home";
    std::string runtime = root.path().toStdString() + "/run";
    ServerFolders()
    {
        ::mkdir(home.c_str(), 0700);
        ::mkdir(runtime.c_str(), 0700);
    }
    std::string connectionFile() const { return home + "/.local/share/Vidmira/Automation/connection.json"; }
};

} // namespace vidmira::tests
