#include "ui/UpdaterViewModel.h"

#include "platform/time/VirtualClock.h"
#include "tests/support/EventLoopWait.h"
#include "tests/support/QtPrinters.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace vidmira::ui {
namespace {

// Answers every request on 127.0.0.1 with the given body.
class FeedServer {
public:
    explicit FeedServer(QByteArray body)
        : body_(std::move(body))
    {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            QTcpSocket* socket = server_.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                socket->readAll();
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                              QByteArray::number(body_.size()) + "\r\n\r\n" + body_);
                socket->disconnectFromHost();
            });
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/feed.json").arg(server_.serverPort()); }

private:
    QByteArray body_;
    QTcpServer server_;
};

UpdateCheckResult check(UpdaterViewModel& updater)
{
    QSignalSpy finished(&updater, &UpdaterViewModel::checkFinished);
    updater.checkForUpdates();
    EXPECT_FALSE(updater.canCheckForUpdates()); // one check at a time
    if (finished.isEmpty() && !finished.wait(10000))
        return {};
    return finished.takeFirst().at(0).value<UpdateCheckResult>();
}

TEST(UpdateCheck, WithoutAFeedNoCheckMayRun)
{
    UpdaterViewModel updater(QString(), "0.1.0");
    EXPECT_FALSE(updater.canCheckForUpdates());
    QSignalSpy finished(&updater, &UpdaterViewModel::checkFinished);
    updater.checkForUpdates();
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_FALSE(UpdaterViewModel("http://example.org/feed.json", "0.1.0").canCheckForUpdates());
}

TEST(UpdateCheck, TheFeedOnThisMachineIsReadAndJudged)
{
    using Kind = UpdateCheckResult::Kind;
    struct Case {
        QByteArray body;
        Kind kind;
    };
    const Case cases[] = {
        {R"({"version": "0.2.0", "url": "https://example.org/releases/0.2.0"})", Kind::newer},
        {R"({"version": "0.1.0", "url": "https://example.org/releases/0.1.0"})", Kind::upToDate},
        {R"({"version": "0.0.1", "url": "https://example.org/releases/0.0.1"})", Kind::upToDate},
        {"{ broken", Kind::malformed},
    };
    for (const Case& c : cases) {
        FeedServer server(c.body);
        UpdaterViewModel updater(server.url(), "0.1.0");
        ASSERT_TRUE(updater.canCheckForUpdates());
        const UpdateCheckResult result = check(updater);
        EXPECT_EQ(result.kind, c.kind) << c.body.constData();
        EXPECT_TRUE(updater.canCheckForUpdates());
        if (c.kind == Kind::newer) {
            EXPECT_EQ(result.release->page, QUrl("https://example.org/releases/0.2.0"));
            EXPECT_EQ(updateCheckMessage(result, "0.1.0"),
                      "Vidmira 0.2.0 is available (this is 0.1.0). Download it from https://example.org/releases/0.2.0");
        }
    }
}

// Sends the head of an answer of a million bytes, then one byte of it every 100 ms: never
// idle for long, never done.
class DrippingFeedServer {
public:
    DrippingFeedServer()
    {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            QTcpSocket* socket = server_.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                socket->readAll();
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1000000\r\n\r\n{");
                auto* drip = new QTimer(socket);
                QObject::connect(drip, &QTimer::timeout, socket, [socket] { socket->write(" "); });
                drip->start(100);
            });
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/feed.json").arg(server_.serverPort()); }

private:
    QTcpServer server_;
};

TEST(UpdateCheck, AFeedThatNeverEndsEndsTheCheckAtItsTimeLimit)
{
    platform::VirtualClock clock;
    platform::ScopedClock installed(clock);
    DrippingFeedServer server;
    UpdaterViewModel updater(server.url(), "0.1.0");
    QSignalSpy finished(&updater, &UpdaterViewModel::checkFinished);
    updater.checkForUpdates();
    // Some of the feed comes in: the check is under way and stays so.
    ASSERT_FALSE(finished.wait(500));
    clock.advance(UpdaterViewModel::checkTimeLimitSeconds - 1);
    ASSERT_FALSE(finished.wait(300));
    EXPECT_FALSE(updater.canCheckForUpdates());

    clock.advance(1);
    ASSERT_TRUE(tests::processEventsUntil([&] { return !finished.isEmpty(); }));
    EXPECT_EQ(finished.takeFirst().at(0).value<UpdateCheckResult>().kind, UpdateCheckResult::Kind::unreachable);
    EXPECT_TRUE(updater.canCheckForUpdates());
}

// Sends a body without end, as fast as the client takes it, and counts what it sent.
class EndlessFeedServer {
public:
    EndlessFeedServer()
    {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            QTcpSocket* socket = server_.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                socket->readAll();
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n");
                QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] { more(*socket); });
                more(*socket);
            });
            QObject::connect(socket, &QTcpSocket::disconnected, [this] { closed_ = true; });
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/feed.json").arg(server_.serverPort()); }
    qint64 sent() const { return sent_; }
    bool closed() const { return closed_; }

private:
    void more(QTcpSocket& socket)
    {
        if (socket.bytesToWrite() > 0 || sent_ > 512 * 1024 * 1024)
            return;
        const QByteArray chunk(64 * 1024, ' ');
        socket.write(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
        sent_ += chunk.size();
    }

    QTcpServer server_;
    qint64 sent_ = 0;
    bool closed_ = false;
};

TEST(UpdateCheck, ReadingStopsAtTheFeedsSizeLimit)
{
    EndlessFeedServer server;
    UpdaterViewModel updater(server.url(), "0.1.0");
    const UpdateCheckResult result = check(updater);
    EXPECT_EQ(result.kind, UpdateCheckResult::Kind::malformed);
    EXPECT_EQ(updateCheckMessage(result, "0.1.0"), "The release feed could not be read.");
    ASSERT_TRUE(tests::processEventsUntil([&] { return server.closed(); }));
    // What the sockets buffer on the way aside, no more than the limit was taken in.
    EXPECT_LT(server.sent(), 16 * 1024 * 1024);
}

TEST(UpdateCheck, TheReleasePageIsShownWithItsDirectionControlsEscaped)
{
    // A right-to-left override would show ".../%3C/b%3E<RLO>gnp.exe" as ".../%3C/b%3Eexe.png".
    struct Case {
        const char* page;
        const char* shown;
    };
    const Case cases[] = {
        {"https://example.org/releases/%3C/b%3E%E2%80%AEgnp.exe", "https://example.org/releases/%3C/b%3E%E2%80%AEgnp.exe"},
        {"https://example.org/a%E2%80%8Fb%E2%81%A7c%D8%9Cd", "https://example.org/a%E2%80%8Fb%E2%81%A7c%D8%9Cd"},
        {"https://example.org/caf%C3%A9/0.2.0", "https://example.org/café/0.2.0"},
    };
    for (const Case& c : cases) {
        const UpdateCheckResult result{UpdateCheckResult::Kind::newer,
                                       Release{QStringLiteral("0.2.0"), QUrl(QString::fromUtf8(c.page))}};
        EXPECT_EQ(updateCheckMessage(result, "0.1.0"),
                  QString(QStringLiteral("Vidmira 0.2.0 is available (this is 0.1.0). Download it from ")
                          + QString::fromUtf8(c.shown)))
            << c.page;
    }
}

TEST(UpdateCheck, AnUnreachableFeedIsReported)
{
    quint16 port = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        port = probe.serverPort();
    } // closed again: nothing listens there
    UpdaterViewModel updater(QStringLiteral("http://127.0.0.1:%1/feed.json").arg(port), "0.1.0");
    const UpdateCheckResult result = check(updater);
    EXPECT_EQ(result.kind, UpdateCheckResult::Kind::unreachable);
    EXPECT_EQ(updateCheckMessage(result, "0.1.0"), "The release feed could not be reached.");
    EXPECT_TRUE(updater.canCheckForUpdates());
}

} // namespace
} // namespace vidmira::ui
