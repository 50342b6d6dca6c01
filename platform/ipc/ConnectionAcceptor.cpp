#include "platform/ipc/ConnectionAcceptor.h"

#include "platform/ipc/DescriptorWait.h"
#include "platform/time/Clock.h"

#include <cerrno>
#include <sys/socket.h>

namespace vidmira::platform::ipc {

AcceptRetry acceptRetryFor(int error)
{
    switch (error) {
    case EINTR:
    case ECONNABORTED:
    case EPROTO:
    case EPERM: // a firewall rule refused this one connection
    case EAGAIN:
        return AcceptRetry::atOnce;
    default: // EMFILE, ENFILE, ENOBUFS, ENOMEM and anything unforeseen
        return AcceptRetry::afterPause;
    }
}

ConnectionAcceptor::ConnectionAcceptor(int listener, AcceptCall accept)
    : listener_(listener)
    , accept_(accept ? std::move(accept) : AcceptCall([](int fd) { return ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC); }))
{
}

FileDescriptor ConnectionAcceptor::next(const FailureReport& report)
{
    while (!stopped_.load()) {
        FileDescriptor accepted(accept_(listener_));
        if (accepted.valid()) {
            if (stopped_.load())
                break;
            return accepted;
        }
        const int error = errno;
        if (stopped_.load())
            break;
        if (error != EINTR && report)
            report(error);
        if (acceptRetryFor(error) == AcceptRetry::afterPause) {
            const double until = processClock().uptime() + acceptPauseSeconds;
            while (!stopped_.load() && processClock().uptime() < until)
                pauseBriefly(until);
        }
    }
    return FileDescriptor();
}

void ConnectionAcceptor::stop()
{
    stopped_.store(true);
    // A blocked accept() on a listener that is shut down returns EINVAL at once.
    ::shutdown(listener_, SHUT_RDWR);
}

} // namespace vidmira::platform::ipc
