#include "ui/UpdaterViewModel.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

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
