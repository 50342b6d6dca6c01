#include "capture/CaptureSessionCoordinator.h"

#include "platform/dispatch/MainThread.h"

namespace vidmira {

CaptureSessionCoordinator::CaptureSessionCoordinator(std::string label,
                                                     std::unique_ptr<platform::CaptureSession> session)
    : session_(std::move(session)), queue_(std::move(label))
{
}

void CaptureSessionCoordinator::perform(Body body)
{
    // A body that throws is caught and logged by the queue; it never ends the process.
    queue_.async([this, body = std::move(body)] {
        threading::SessionQueueScope scope;
        body(*session_);
    });
}

void CaptureSessionCoordinator::startIfNeeded(std::function<void(bool)> completion)
{
    perform([completion = std::move(completion)](platform::CaptureSession& session) {
        const bool wasRunning = session.isRunning();
        if (!wasRunning)
            session.startRunning();
        if (completion)
            platform::postToMain([completion, started = !wasRunning] { completion(started); });
    });
}

void CaptureSessionCoordinator::stopIfNeeded(std::function<void(bool)> completion)
{
    perform([completion = std::move(completion)](platform::CaptureSession& session) {
        const bool wasRunning = session.isRunning();
        if (wasRunning)
            session.stopRunning();
        if (completion)
            platform::postToMain([completion, stopped = wasRunning] { completion(stopped); });
    });
}

void CaptureSessionCoordinator::stopSynchronously()
{
    read([](platform::CaptureSession& session) {
        if (session.isRunning())
            session.stopRunning();
    });
}

} // namespace vidmira
