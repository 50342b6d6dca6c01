#include "platform/desktop/SessionBusAddress.h"
#include "platform/desktop/SingleInstance.h"
#include "platform/desktop/WindowingPlatform.h"
#include "platform/time/VirtualClock.h"
#include "tests/support/EnvironmentVariable.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vidmira::platform {
namespace {

using Outcome = SingleInstance::Outcome;

TEST(WindowingPlatformTest, AWaylandSessionSelectsXcbUnlessThePlatformIsChosen)
{
    struct Case {
        SessionEnvironment environment;
        std::optional<std::string> selected;
    };
    const Case cases[] = {
        {{std::nullopt, "wayland-0", "wayland"}, "xcb"},
        {{std::nullopt, "wayland-0", std::nullopt}, "xcb"},
        {{std::nullopt, std::nullopt, "wayland"}, "xcb"},
        {{"wayland", "wayland-0", "wayland"}, std::nullopt},
        {{"offscreen", std::nullopt, std::nullopt}, std::nullopt},
        {{std::nullopt, std::nullopt, "x11"}, std::nullopt},
        {{std::nullopt, std::nullopt, std::nullopt}, std::nullopt},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(platformToSelect(cases[i].environment), cases[i].selected);
    }

    testing::EnvironmentVariable platform("QT_QPA_PLATFORM", "");
    testing::EnvironmentVariable wayland("WAYLAND_DISPLAY", "wayland-1");
    EXPECT_EQ(currentSessionEnvironment().qtPlatform, std::nullopt) << "an empty variable counts as unset";
    selectWindowingPlatform();
    EXPECT_STREQ(std::getenv("QT_QPA_PLATFORM"), "xcb");
}

TEST(SessionBusAddressTest, WithoutABusTheLibraryIsPointedWhereItFailsAtOnce)
{
    struct Case {
        SessionBusEnvironment environment;
        bool present;
        std::optional<std::string> address;
    };
    const Case cases[] = {
        {{"unix:path=/run/user/1000/bus", "/run/user/1000", true}, true, std::nullopt},
        {{"unix:path=/tmp/own-bus", std::nullopt, false}, true, std::nullopt},
        {{std::nullopt, "/run/user/1000", true}, true, std::nullopt},
        {{std::nullopt, "/run/user/1000", false}, false, "unix:path=/run/user/1000/bus"},
        {{std::nullopt, "/run/user/1000/", false}, false, "unix:path=/run/user/1000/bus"},
        {{std::nullopt, std::nullopt, false}, false, "disabled:"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sessionBusPresent(cases[i].environment), cases[i].present);
        EXPECT_EQ(sessionBusAddressToSet(cases[i].environment), cases[i].address);
    }
}

TEST(SessionBusAddressTest, TheUsersBusSocketCountsOnlyWhenItIsASocket)
{
    QTemporaryDir runtime;
    testing::EnvironmentVariable folder("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit().constData());
    testing::EnvironmentVariable address("DBUS_SESSION_BUS_ADDRESS", "");
    const std::string bus = runtime.filePath("bus").toStdString();

    std::ofstream(bus) << "not a socket";
    EXPECT_FALSE(currentSessionBusEnvironment().runtimeBusExists);
    EXPECT_FALSE(settleSessionBusAddress());
    EXPECT_EQ(std::string(std::getenv("DBUS_SESSION_BUS_ADDRESS")), "unix:path=" + bus);
    EXPECT_TRUE(settleSessionBusAddress()) << "settled once, the address names the place";

    ::unlink(bus.c_str());
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    bus.copy(where.sun_path, sizeof where.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&where), sizeof where), 0);
    EXPECT_TRUE(settleSessionBusAddress());
    EXPECT_EQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "a bus that is there is left to the library";
    ::close(listener);
}

class SingleInstanceTest : public ::testing::Test {
protected:
    static void runEvents()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    QTemporaryDir folder;
};

TEST_F(SingleInstanceTest, ALaterInstanceRaisesTheFirstAndGivesWay)
{
    SingleInstance first(folder.path().toStdString(), "vidmira");
    int raised = 0;
    first.setRaiseHandler([&] { ++raised; });
    ASSERT_EQ(first.acquire(), Outcome::first);
    struct stat status {};
    ASSERT_EQ(::stat(first.socketPath().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    for (int attempt = 1; attempt <= 2; ++attempt) {
        SingleInstance second(folder.path().toStdString(), "vidmira");
        EXPECT_EQ(second.acquire(), Outcome::otherRaised);
        runEvents();
        EXPECT_EQ(raised, attempt);
    }
}

TEST_F(SingleInstanceTest, ASilentClientHoldsUpNeitherTheWindowNorTheNextRequest)
{
    platform::VirtualClock clock;
    platform::ScopedClock scopedClock{clock};
    SingleInstance first(folder.path().toStdString(), "vidmira");
    int raised = 0;
    first.setRaiseHandler([&] { ++raised; });
    ASSERT_EQ(first.acquire(), Outcome::first);

    // Another program of the same user connects and says nothing.
    const int silent = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(silent, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, first.socketPath().c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::connect(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const auto closedByTheInstance = [silent] {
        pollfd wait{silent, POLLIN, 0};
        char byte;
        return ::poll(&wait, 1, 0) == 1 && ::recv(silent, &byte, 1, MSG_DONTWAIT) == 0;
    };
    runEvents();

    // A later instance is answered at once, while the silent client is still waited for:
    // the wait runs on the clock, not in the window's thread.
    SingleInstance second(folder.path().toStdString(), "vidmira");
    EXPECT_EQ(second.acquire(), Outcome::otherRaised);
    runEvents();
    EXPECT_EQ(raised, 1);
    EXPECT_FALSE(closedByTheInstance());

    // A second later it is dropped, unheard.
    clock.advance(1.1);
    runEvents();
    EXPECT_TRUE(closedByTheInstance());
    EXPECT_EQ(raised, 1);
    ::close(silent);
}

TEST_F(SingleInstanceTest, TheLockPassesOnWhenTheFirstInstanceEnds)
{
    {
        SingleInstance first(folder.path().toStdString(), "vidmira");
        ASSERT_EQ(first.acquire(), Outcome::first);
    }
    // A socket file left behind by an instance that died does not stop the next one.
    std::ofstream(folder.filePath("vidmira-instance.sock").toStdString()) << "stale";
    SingleInstance next(folder.path().toStdString(), "vidmira");
    EXPECT_EQ(next.acquire(), Outcome::first);
    SingleInstance later(folder.path().toStdString(), "vidmira");
    EXPECT_EQ(later.acquire(), Outcome::otherRaised);
}

TEST_F(SingleInstanceTest, WithoutARuntimeFolderTheProgramRunsUnguarded)
{
    SingleInstance none("", "vidmira");
    EXPECT_EQ(none.acquire(), Outcome::unavailable);
    SingleInstance missing(folder.filePath("absent").toStdString(), "vidmira");
    EXPECT_EQ(missing.acquire(), Outcome::unavailable);

    testing::EnvironmentVariable runtime("XDG_RUNTIME_DIR", nullptr);
    EXPECT_EQ(runtimeFolder(), "");
}

TEST_F(SingleInstanceTest, ALockHolderThatDoesNotListenIsReportedAsUnreachable)
{
    SingleInstance first(folder.path().toStdString(), "vidmira");
    ASSERT_EQ(first.acquire(), Outcome::first);
    ::unlink(first.socketPath().c_str());
    SingleInstance second(folder.path().toStdString(), "vidmira", 1);
    EXPECT_EQ(second.acquire(), Outcome::otherUnreachable);
}

} // namespace
} // namespace vidmira::platform
