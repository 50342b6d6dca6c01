#include "platform/ipc/ConnectionAcceptor.h"
#include "platform/ipc/UnixSocketListen.h"
#include "platform/time/VirtualClock.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <mutex>
#include <unistd.h>
#include <vector>

using namespace vidmira::platform;
using namespace vidmira::platform::ipc;

TEST(ConnectionAcceptor, RetriesAtOnceOrAfterAPause)
{
    const std::vector<std::pair<int, AcceptRetry>> cases = {
        {EINTR, AcceptRetry::atOnce},       {ECONNABORTED, AcceptRetry::atOnce}, {EPROTO, AcceptRetry::atOnce},
        {EPERM, AcceptRetry::atOnce},       {EAGAIN, AcceptRetry::atOnce},       {EMFILE, AcceptRetry::afterPause},
        {ENFILE, AcceptRetry::afterPause},  {ENOBUFS, AcceptRetry::afterPause},  {ENOMEM, AcceptRetry::afterPause},
        {EINVAL, AcceptRetry::afterPause},
    };
    for (const auto& [error, retry] : cases)
        EXPECT_EQ(acceptRetryFor(error), retry) << error;
}

TEST(ConnectionAcceptor, KeepsAcceptingThroughFailuresAndPausesOnResourceErrors)
{
    VirtualClock clock;
    ScopedClock installed(clock);
    std::mutex mutex;
    std::vector<int> script = {EINTR, ECONNABORTED, EMFILE, 0};
    std::vector<int> reported;
    std::atomic<int> calls{0};
    ConnectionAcceptor acceptor(-1, [&](int) {
        std::lock_guard lock(mutex);
        const int step = script[std::size_t(calls++)];
        if (step == 0)
            return ::dup(STDERR_FILENO);
        errno = step;
        return -1;
    });
    auto next = std::async(std::launch::async, [&] {
        return acceptor.next([&](int error) {
            std::lock_guard lock(mutex);
            reported.push_back(error);
        });
    });
    while (calls.load() < 3)
        std::this_thread::yield();
    // Out of descriptors: it waits 100 ms of the process clock before the next try.
    EXPECT_EQ(next.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    EXPECT_EQ(calls.load(), 3);
    clock.advance(0.1);
    FileDescriptor accepted = next.get();
    EXPECT_TRUE(accepted.valid());
    std::lock_guard lock(mutex);
    EXPECT_EQ(reported, (std::vector<int>{ECONNABORTED, EMFILE}));
}

TEST(ConnectionAcceptor, StopEndsAWaitingAccept)
{
    QTemporaryDir dir(QStringLiteral("/tmp/vacc-XXXXXX"));
    FileDescriptor listener = listenOnUnixSocket(dir.path().toStdString() + "/a.sock", 4);
    ConnectionAcceptor acceptor(listener.get());
    auto next = std::async(std::launch::async, [&] { return acceptor.next({}); });
    acceptor.stop();
    EXPECT_FALSE(next.get().valid());
    EXPECT_TRUE(acceptor.stopped());
    EXPECT_FALSE(acceptor.next({}).valid());
}
