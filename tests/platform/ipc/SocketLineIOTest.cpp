#include "platform/io/FileDescriptor.h"
#include "platform/ipc/DescriptorWait.h"
#include "platform/ipc/SocketError.h"
#include "platform/ipc/SocketLineIO.h"
#include "platform/time/VirtualClock.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <future>
#include <optional>
#include <sys/socket.h>

using vidmira::platform::FileDescriptor;
using vidmira::platform::ScopedClock;
using vidmira::platform::VirtualClock;
using vidmira::platform::ipc::SocketError;
using namespace vidmira::platform::ipc;

namespace {

struct SocketPair {
    FileDescriptor near, far;
    SocketPair()
    {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) == 0) {
            near = FileDescriptor(fds[0]);
            far = FileDescriptor(fds[1]);
        }
    }
};

std::optional<SocketError::Kind> failureOf(const std::function<void()>& body)
{
    try {
        body();
    } catch (const SocketError& error) {
        return error.kind();
    }
    return std::nullopt;
}

} // namespace

TEST(SocketLineIO, ReadsTheFirstLineOrSaysWhyNot)
{
    struct Case {
        const char* name;
        QByteArray sent;
        bool closeAfter;
        qsizetype limit;
        QByteArray line;
        std::optional<SocketError::Kind> failure;
    };
    const std::vector<Case> cases = {
        {"one line", "abc\n", false, 100, "abc", {}},
        {"bytes after the feed are dropped", "abc\ndef\n", false, 100, "abc", {}},
        {"empty line", "\n", false, 100, "", {}},
        {"exactly the limit", "abcd\n", false, 4, "abcd", {}},
        {"one byte over the limit", "abcde\n", false, 4, "", SocketError::Kind::lineTooLong},
        {"longer than a chunk", QByteArray(40000, 'x') + "\n", false, 40000, QByteArray(40000, 'x'), {}},
        {"peer closes before a feed", "abc", true, 100, "", SocketError::Kind::closedByPeer},
        {"peer closes at once", "", true, 100, "", SocketError::Kind::closedByPeer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SocketPair pair;
        // The writer runs beside the reader, since a long line does not fit the socket buffer at once.
        auto writer = std::async(std::launch::async, [&] {
            try {
                writeAll(pair.far.get(), c.sent, noDeadline);
            } catch (const SocketError&) {
                // the reader gave up early, as it does for a line over the limit
            }
            if (c.closeAfter)
                pair.far.reset();
        });
        QByteArray line;
        EXPECT_EQ(failureOf([&] { line = readLine(pair.near.get(), noDeadline, c.limit); }), c.failure);
        EXPECT_EQ(line, c.line);
        pair.near.reset();
        writer.get();
    }
}

TEST(SocketLineIO, GivesUpAtTheDeadlineOfTheProcessClock)
{
    VirtualClock clock;
    ScopedClock scoped(clock);
    SocketPair pair;
    // Nothing arrives: only the clock can end the wait.
    double deadline = clock.uptime() + 5;
    auto reading = std::async(std::launch::async,
                              [&] { return failureOf([&] { readLine(pair.near.get(), deadline, 100); }); });
    clock.advance(5);
    EXPECT_EQ(reading.get(), SocketError::Kind::timedOut);

    // A peer that never reads: the write blocks until its deadline.
    QByteArray big(8 * 1024 * 1024, 'x');
    deadline = clock.uptime() + 5;
    auto writing = std::async(std::launch::async, [&] {
        try {
            writeAll(pair.near.get(), big, deadline);
        } catch (const SocketError& error) {
            return error.systemError();
        }
        return 0;
    });
    clock.advance(5);
    EXPECT_EQ(writing.get(), ETIMEDOUT);
}

TEST(SocketLineIO, WritingToAGonePeerIsAnErrorNotASignal)
{
    SocketPair pair;
    pair.far.reset();
    try {
        writeAll(pair.near.get(), "hello\n", noDeadline);
        ADD_FAILURE() << "no failure";
    } catch (const SocketError& error) {
        EXPECT_EQ(error.kind(), SocketError::Kind::writeFailed);
        EXPECT_EQ(error.systemError(), EPIPE);
    }
}
