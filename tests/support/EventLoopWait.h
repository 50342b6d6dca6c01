#pragma once

#include <QCoreApplication>

#include <chrono>

namespace vidmira::tests {

// Runs the main thread's events until done() holds, for work that waits on real sockets.
// Gives up after a while of real time and answers false, so that a fault fails the test
// instead of hanging it; the bound is far above what a healthy exchange takes.
template <typename Predicate>
bool processEventsUntil(Predicate done)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace vidmira::tests
