#pragma once

#include <stdexcept>

namespace vidmira::platform::ipc {

// A failure of a local socket operation. Callers turn kind and systemError into the texts
// their own users see; what() is a plain description for logs.
class SocketError : public std::runtime_error {
public:
    enum class Kind {
        pathTooLong,       // the socket path does not fit a socket address
        cannotCreate,      // socket() failed: systemError says why
        cannotConnect,     // connect() failed or its deadline passed: systemError says why
        cannotListen,      // bind() or listen() failed: systemError says why
        peerIsAnotherUser, // the process on the other end belongs to another user
        writeFailed,       // send() failed or its deadline passed: systemError says why
        timedOut,          // no complete line before the deadline
        closedByPeer,      // the peer closed before a complete line arrived
        lineTooLong,       // the line grew beyond the limit asked for
    };

    SocketError(Kind kind, int systemError = 0);

    Kind kind() const { return kind_; }
    // The errno value behind the failure, 0 where there is none.
    int systemError() const { return systemError_; }

private:
    Kind kind_;
    int systemError_;
};

} // namespace vidmira::platform::ipc
