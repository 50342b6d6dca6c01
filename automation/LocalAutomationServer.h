#pragma once

#include "automation/AutomationOperations.h"
#include "platform/io/FileDescriptor.h"
#include "platform/ipc/PeerCredentialSource.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vidmira {

// Where the server listens and where it advertises itself.
struct IPCPaths {
    std::string socketPath;
    std::string connectionInfoPath;
};

// Lets local programs of the same user read and drive Vidmira: a Unix-domain stream socket
// in the user's runtime folder, one JSON request per line, one JSON reply line each. A
// request carries the token the server makes at each start and publishes only in the
// connection file. One I/O thread serves every connection over non-blocking sockets: it
// reads the lines, posts each request to the main thread and writes the reply the main
// thread hands back, so a slow reader never holds up the GUI or another client. Created,
// started and stopped on the main thread.
class LocalAutomationServer {
public:
    struct Options {
        // The operations requests reach; VidmiraAutomationService::shared() by default.
        std::function<AutomationOperations&()> operations;
        // Who is on the other end of an accepted connection; the kernel's record by default.
        platform::ipc::PeerCredentialSource peerCredentials;
        // The home folder and the runtime folder; the user's own when absent.
        std::optional<std::string> home;
        std::optional<std::string> runtimeFolder;
        int maximumConnections = 32;
        qsizetype maximumLineBytes = 16 * 1024 * 1024;
        // How long one reply may take to reach a peer before the connection is shut down.
        double replySendTimeLimit = 30.0;
        // Starts the I/O thread on work, with the first connection (and again after a
        // failure); throws (std::system_error) when no thread can be made, and the
        // connection then closes unanswered. A detached std::thread by default.
        std::function<void(std::function<void()>)> startThread;
        // How long destruction waits for the I/O thread to close the connections and end.
        double connectionEndTimeLimit = 5.0;
    };

    LocalAutomationServer();
    explicit LocalAutomationServer(Options options);
    // stop(), then ends the connections still open (their sockets are shut down, answers
    // of requests still with the main thread are dropped) and waits for the I/O thread, at
    // most connectionEndTimeLimit.
    ~LocalAutomationServer();

    LocalAutomationServer(const LocalAutomationServer&) = delete;
    LocalAutomationServer& operator=(const LocalAutomationServer&) = delete;

    // Begins serving, or, when running, only rewrites the connection file. Failures are
    // logged and undone.
    void start();
    // Ends serving: the socket and (when still ours) the connection file go. Open
    // connections answer the lines they have and close. Any number of times.
    void stop();

    bool isRunning() const;
    std::optional<IPCPaths> paths() const;

    // Throws IPCError (transport).
    static IPCPaths preparePaths(const std::string& home, const std::string& runtimeFolder);
    // The listening socket at path, owner-only (0600, checked). Throws IPCError (transport).
    static platform::FileDescriptor makeListener(const std::string& path);

    static constexpr int listenBacklog = 8;
    static constexpr double acceptFailureLogInterval = 10.0;

    struct Core;

private:
    std::shared_ptr<Core> core_;
};

} // namespace vidmira
