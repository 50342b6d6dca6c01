#include "platform/ipc/PeerCredentials.h"
#include "platform/ipc/SocketError.h"
#include "platform/ipc/UnixSocketConnect.h"
#include "platform/ipc/UnixSocketListen.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using vidmira::platform::FileDescriptor;
using vidmira::platform::ipc::SocketError;
using namespace vidmira::platform::ipc;

namespace {

// A short folder, so that socket paths inside it stay below the limit.
struct ShortFolder {
    QTemporaryDir dir{QStringLiteral("/tmp/vipc-XXXXXX")};
    std::string path(const std::string& name) const { return dir.path().toStdString() + "/" + name; }
};

} // namespace

TEST(UnixSocket, ConnectsToAListenerAndKnowsItsPeer)
{
    ShortFolder folder;
    FileDescriptor listener = listenOnUnixSocket(folder.path("app.sock"), 4);
    FileDescriptor client = connectUnixSocket(folder.path("app.sock"), 1e12);
    FileDescriptor server = acceptConnection(listener.get());
    ASSERT_TRUE(server.valid());
    EXPECT_TRUE(::fcntl(client.get(), F_GETFL) & O_NONBLOCK);
    EXPECT_TRUE(::fcntl(client.get(), F_GETFD) & FD_CLOEXEC);
    EXPECT_TRUE(::fcntl(server.get(), F_GETFD) & FD_CLOEXEC);

    for (int fd : {client.get(), server.get()}) {
        std::optional<ucred> peer = peerCredentials(fd);
        ASSERT_TRUE(peer);
        EXPECT_EQ(peer->pid, ::getpid());
        EXPECT_EQ(peer->uid, ::geteuid());
        EXPECT_NO_THROW(requirePeerIsThisUser(fd));
    }
    EXPECT_FALSE(peerCredentials(-1));
    EXPECT_THROW(requirePeerIsThisUser(-1), SocketError);

    ::shutdown(listener.get(), SHUT_RDWR);
    EXPECT_FALSE(acceptConnection(listener.get()).valid());
}

TEST(UnixSocket, RefusesPathsThatCannotNameAGuardedSocketFile)
{
    ShortFolder folder;
    std::string refusing = folder.path("refusing.sock");
    listenOnUnixSocket(refusing, 1); // closed at once: the file stays without a listener
    std::string longest = folder.path(std::string(103 - folder.path("").size(), 'l'));
    ASSERT_EQ(longest.size(), 103u);
    FileDescriptor listener = listenOnUnixSocket(longest, 1);

    struct Case {
        const char* name;
        std::string path;
        SocketError::Kind kind;
        int systemError;
    };
    const std::vector<Case> cases = {
        {"one byte over the limit", longest + "x", SocketError::Kind::pathTooLong, 0},
        {"empty", "", SocketError::Kind::cannotConnect, ENOENT},
        {"abstract name", std::string("\0abstract", 9), SocketError::Kind::cannotConnect, ENOENT},
        {"missing file", folder.path("missing.sock"), SocketError::Kind::cannotConnect, ENOENT},
        {"no listener", refusing, SocketError::Kind::cannotConnect, ECONNREFUSED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            connectUnixSocket(c.path, 1e12);
            ADD_FAILURE() << "connected";
        } catch (const SocketError& error) {
            EXPECT_EQ(error.kind(), c.kind);
            EXPECT_EQ(error.systemError(), c.systemError);
        }
    }
    EXPECT_TRUE(connectUnixSocket(longest, 1e12).valid());
    EXPECT_THROW(listenOnUnixSocket(longest + "x", 1), SocketError);
    EXPECT_THROW(listenOnUnixSocket(longest, 1), SocketError); // the name is taken
}
