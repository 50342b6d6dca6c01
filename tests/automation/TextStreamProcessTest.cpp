// The text stream and screen analysis of the whole application, over the socket: a test bed
// whose text screen turns to another page every few seconds and back. The second page's
// lines stand lower, so that the frame's fingerprint sees the change.
#include "tests/automation/TestbedProcess.h"
#include "tests/fakes/ScriptedHttpServer.h"

#include <QJsonArray>

#include <QJsonObject>
#include <QStringList>

#include <gtest/gtest.h>

using vidmira::tests::ScriptedHttpServer;
using vidmira::tests::TestbedProcess;
using vidmira::tests::waitForProcessWork;

namespace {

constexpr char pagesScenario[] = R"({"devices": [{"uniqueID": "sim-text", "localizedName": "Text Capture",
  "manufacturer": "Test", "modelID": "1234:5678",
  "formats": [{"width": 1280, "height": 720, "fourcc": "YUYV", "rates": [5]}],
  "frames": {"text": ["STREAM PAGE ONE", "Alpha 11"], "changedText": ["", "", "", "", "STREAM PAGE TWO", "Beta 22 Gamma 33"]},
  "changeEvery": 3.0}]})";

} // namespace

TEST(TextStreamProcessTest, StreamsEachNewLineOfAChangingScreenOnceUntilStopped)
{
    TestbedProcess app;
    ASSERT_NO_FATAL_FAILURE(app.start(pagesScenario));
    EXPECT_EQ(app.call("start_text_stream").value("message"),
              "Text stream started. Poll poll_text_stream for new lines; stop_text_stream when done.");

    QStringList handedOut;
    QJsonObject last;
    const auto collect = [&] {
        last = app.call("poll_text_stream");
        EXPECT_TRUE(last.value("active").toBool()) << QJsonDocument(last).toJson().toStdString();
        const QString text = last.value("newText").toString();
        if (!text.isEmpty())
            handedOut += text.split('\n');
        EXPECT_EQ(last.value("newLineCount").toInt(), text.isEmpty() ? 0 : text.split('\n').size());
    };
    // Both pages show within about 6 s; recognition may take a few seconds on a busy machine.
    const bool bothPages = waitForProcessWork(
        [&] {
            collect();
            return handedOut.contains("STREAM PAGE ONE") && handedOut.contains("STREAM PAGE TWO");
        },
        60);
    ASSERT_TRUE(bothPages) << handedOut.join(" | ").toStdString();
    // Another round of both pages brings neither back.
    waitForProcessWork(
        [&] {
            collect();
            return false;
        },
        8);
    EXPECT_EQ(handedOut.count("STREAM PAGE ONE"), 1) << handedOut.join(" | ").toStdString();
    EXPECT_EQ(handedOut.count("STREAM PAGE TWO"), 1) << handedOut.join(" | ").toStdString();
    EXPECT_EQ(last.value("totalLineCount").toInt(), handedOut.size());

    EXPECT_EQ(app.call("stop_text_stream").value("message"), "Text stream stopped.");
    const QJsonObject stopped = app.call("poll_text_stream");
    EXPECT_FALSE(stopped.value("active").toBool());
    EXPECT_EQ(app.call("stop_text_stream").value("message"), "No text stream was running.");
    ASSERT_NO_FATAL_FAILURE(app.terminate());
}

TEST(TextStreamProcessTest, AnalyzesTheScreenWithTheModelServer)
{
    ScriptedHttpServer server;
    server.answer("GET /api/tags", {200, R"({"models":[{"name":"alpha:7b"}]})"});
    server.answer("POST /api/chat",
                  {200, R"({"model":"alpha:7b","message":{"role":"assistant","content":"Page one of the stream."},"done":true})"});
    QJsonObject scenario = QJsonDocument::fromJson(pagesScenario).object();
    scenario.insert("modelServer", server.baseUrl().toString());
    TestbedProcess app;
    ASSERT_NO_FATAL_FAILURE(app.start(QJsonDocument(scenario).toJson()));

    EXPECT_EQ(app.call("analyze_text", {{"prompt", "Which page is this?"}}),
              (QJsonObject{{"success", true}, {"message", "Page one of the stream."}}));
    ASSERT_EQ(server.requestsTo("/api/chat").size(), 1);
    const QJsonObject chat = QJsonDocument::fromJson(server.requestsTo("/api/chat").front().body).object();
    const QString question = chat.value("messages").toArray().last().toObject().value("content").toString();
    EXPECT_TRUE(question.startsWith("Which page is this?\n\nScreen text:\n")) << question.toStdString();
    EXPECT_TRUE(question.contains("STREAM PAGE")) << question.toStdString();

    server.answer("GET /api/tags", {200, R"({"models":[]})"});
    EXPECT_EQ(app.call("analyze_text", {{"prompt", "Which page is this?"}}).value("error"),
              "The on-device model is unavailable. It requires a local model server on this computer.");
    EXPECT_EQ(server.requestsTo("/api/chat").size(), 1) << "an unavailable model is not asked";
    ASSERT_NO_FATAL_FAILURE(app.terminate());
}
