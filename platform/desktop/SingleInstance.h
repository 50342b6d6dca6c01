#pragma once

#include "platform/io/FileDescriptor.h"

#include <QObject>

#include <functional>
#include <list>
#include <memory>
#include <string>

class QSocketNotifier;

namespace vidmira::platform {

// One running instance per user. The first instance holds an exclusive lock on a file in
// the user's runtime folder and listens on a socket beside it; a later instance finds the
// lock taken, asks the first one through that socket to bring its window to the front, and
// ends, so that two instances never fight over the capture device (and never forward each
// key to the dongle twice).
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Outcome {
        first,          // this process holds the lock and listens for raise requests
        otherRaised,    // another instance runs and was asked to come to the front
        otherUnreachable, // another instance holds the lock but did not answer
        unavailable,    // no runtime folder or no lock: this process runs unguarded
    };

    // folder: the runtime folder ($XDG_RUNTIME_DIR); name: the files' base name. A later
    // instance tries connectAttempts times, 0.1 s apart, to reach the first one, which may
    // hold its lock a moment before it listens.
    SingleInstance(std::string folder, std::string name, int connectAttempts = 20, QObject* parent = nullptr);
    ~SingleInstance() override;

    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    Outcome acquire();
    // Main thread: called for every raise request another instance sends.
    void setRaiseHandler(std::function<void()> handler) { raise_ = std::move(handler); }

    const std::string& lockPath() const { return lockPath_; }
    const std::string& socketPath() const { return socketPath_; }

private:
    struct Client;

    bool listen();
    void acceptRequests();
    void readFrom(Client& client);
    void drop(Client& client);
    bool askFirstInstanceToRaise() const;

    std::string folder_;
    std::string lockPath_;
    std::string socketPath_;
    int connectAttempts_;
    FileDescriptor lockFd_;
    FileDescriptor listenFd_;
    bool socketOwned_ = false;
    QSocketNotifier* notifier_ = nullptr;
    // Connections whose line has not arrived yet: read as their bytes come, never waited for.
    std::list<std::unique_ptr<Client>> clients_;
    std::function<void()> raise_;
};

// The user's runtime folder: $XDG_RUNTIME_DIR when set and not empty, else empty.
std::string runtimeFolder();

} // namespace vidmira::platform
