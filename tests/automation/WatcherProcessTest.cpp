// The AI screen watcher of the whole application: a test bed whose screen shows a failed
// build, a scripted model server that finds the condition met, and a session bus of the
// test's own, with or without the desktop portal on it.
#include "tests/automation/TestbedOnBus.h"
#include "tests/fakes/FakeOpenUriPortal.h"
#include "tests/fakes/ScriptedHttpServer.h"
#include "tests/support/QtPrinters.h"

#include <QJsonArray>
#include <QUrlQuery>

#include <gtest/gtest.h>

using vidmira::tests::FakeOpenUriPortal;
using vidmira::tests::ScriptedHttpServer;
using vidmira::tests::TestbedProcess;
using vidmira::tests::waitForProcessWork;

namespace {

// The test bed draws this as its screen. The tests look for just "BUILD FAILED" in the match and
// in the log, so wording further along the line can't decide a result.
const QString screenText = QStringLiteral("BUILD FAILED at step 2");
// The whole sentence as the watcher logs it. A change of its wording there has to be made here
// too, or the first test's check for its absence would pass without proving anything.
const QString actionFailure =
    QStringLiteral("🤖 AI watcher could not run its action: no application here opens shortcuts: links.");

class WatcherProcessTest : public ::testing::Test {
protected:
    // The scripted answers and the bus come first, since the application may need both as soon as
    // it runs. The application itself waits for start(), so that a test can put a portal on the
    // bus before it.
    void SetUp() override
    {
        model.answer("GET /api/tags", {200, R"({"models":[{"name":"alpha:7b"}]})"});
        // The model's verdict is JSON text inside a JSON string, hence the escaped quotes. It
        // reports a match whatever the question was.
        model.answer("POST /api/chat", {200, R"({"model":"alpha:7b","message":{"role":"assistant",
            "content":"{\"matched\":true,\"reason\":\"The build broke.\"}"},"done":true})"});
        ASSERT_NO_FATAL_FAILURE(bus.start());
    }

    void start()
    {
        const QJsonObject scenario{
            {"settings", QJsonObject{{"watcherEnabled", true}, {"watcherCondition", "the build fails"},
                                     {"watcherShortcutName", "Notify Me"}, {"watcherExposeToMCP", true}}},
            {"devices", QJsonArray{QJsonObject{
                            {"uniqueID", "sim-text"}, {"localizedName", "Text Capture"},
                            {"formats", QJsonArray{QJsonObject{
                                            {"width", 1280}, {"height", 720}, {"fourcc", "YUYV"}, {"rates", QJsonArray{5}}}}},
                            {"frames", QJsonObject{{"text", QJsonArray{screenText}}}}}}},
            {"modelServer", model.baseUrl().toString()},
        };
        ASSERT_NO_FATAL_FAILURE(vidmira::tests::startTestbedOnBus(app, bus, QJsonDocument(scenario).toJson()));
    }

    // The watcher's first match, as an automation client collects it; empty when none
    // came within 90 s.
    QJsonObject firstMatch()
    {
        // Filled from inside the wait: an empty object means "not yet" and keeps the polling
        // going. After 90 s without an event it is still empty, and the callers' check of "reason"
        // fails.
        QJsonObject match;
        waitForProcessWork(
            [&] {
                const QJsonArray events = pollTriggers();
                if (!events.isEmpty())
                    match = events.first().toObject();
                return !match.isEmpty();
            },
            90);
        return match;
    }

    // Members are destroyed in reverse order, so the application goes before the bus and the model
    // server it talks to.
    ScriptedHttpServer model;
    vidmira::tests::OwnBusDaemon bus;
    TestbedProcess app;

private:
    // poll_triggers answers an array, which the test bed helper's call() does not hand on.
    QJsonArray pollTriggers()
    {
        // The socket path and token are read afresh for each poll, and each poll has its own
        // client. A reply without an array as its result counts as no events, so the caller simply
        // polls again.
        const QJsonObject file = app.connectionFile();
        vidmira::tests::SocketClient client(file.value("socket_path").toString().toStdString());
        const QJsonObject request{{"id", "t"}, {"token", file.value("token")}, {"method", "poll_triggers"}};
        return client.request(QJsonDocument(request).toJson(QJsonDocument::Compact)).value("result").toArray();
    }
};

TEST_F(WatcherProcessTest, TheShortcutLinkGoesToTheDesktopPortalAndTheScreenTextIntoNoLog)
{
    // The portal has to be on the bus before start(); the other test differs by leaving it out.
    FakeOpenUriPortal portal(bus.connect("portal"));
    ASSERT_TRUE(portal.offer());
    ASSERT_NO_FATAL_FAILURE(start());

    const QJsonObject match = firstMatch();
    ASSERT_EQ(match.value("reason").toString(), QStringLiteral("The build broke."))
        << "the watcher asked the scenario's model server";
    EXPECT_TRUE(match.value("text").toString().contains("BUILD FAILED")) << match.value("text").toString().toStdString();
    // A collected match does not prove that the link has reached the portal yet, so this is a wait
    // of its own.
    ASSERT_TRUE(waitForProcessWork([&] { return !portal.uris.isEmpty(); }, 20)) << "the portal was not asked";
    const QUrl link(portal.uris[0], QUrl::StrictMode);
    EXPECT_EQ(link.scheme(), "shortcuts");
    EXPECT_EQ(link.host(), "run-shortcut");
    const QUrlQuery query(link);
    // The space in "Notify Me" has to be percent-encoded in the link: QUrlQuery does not turn a
    // "+" back into a space, so a form-style encoding would fail here.
    EXPECT_EQ(query.queryItemValue("name", QUrl::FullyDecoded), "Notify Me");
    EXPECT_EQ(query.queryItemValue("input", QUrl::FullyDecoded), "text");
    EXPECT_EQ(query.queryItemValue("text", QUrl::FullyDecoded), match.value("text").toString());

    // The log is read after the process has ended, so that lines written during shutdown are
    // searched as well.
    ASSERT_NO_FATAL_FAILURE(app.terminate());
    const QString log = app.errors();
    EXPECT_FALSE(log.contains("BUILD FAILED")) << log.toStdString();
    EXPECT_FALSE(log.contains(actionFailure));
}

TEST_F(WatcherProcessTest, WithoutAPortalTheFailureIsLoggedWithoutTheScreenText)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const QJsonObject match = firstMatch();
    ASSERT_EQ(match.value("reason").toString(), QStringLiteral("The build broke."));
    // The refusal can come later than the match, so the line is awaited before the application is
    // ended. The count below then shows that it was written once.
    EXPECT_TRUE(waitForProcessWork([&] { return app.errors().contains(actionFailure); }, 20));
    ASSERT_NO_FATAL_FAILURE(app.terminate());
    const QString log = app.errors();
    EXPECT_EQ(log.count(actionFailure), 1);
    EXPECT_FALSE(log.contains("BUILD FAILED")) << log.toStdString();
}

} // namespace
