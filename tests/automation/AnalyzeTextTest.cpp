#include "automation/AutomationMethodTable.h"
#include "automation/llm/LocalLLMService.h"
#include "tests/automation/TaskOutcome.h"
#include "tests/automation/TextScreenFixture.h"
#include "tests/fakes/ScriptedHttpServer.h"
#include "tests/support/EventLoopWait.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace vidmira;
using tests::ScriptedHttpServer;
using tests::TaskOutcome;

namespace {

const QString unavailable = "The on-device model is unavailable. It requires a local model server on this computer.";

QByteArray chatReply(const QString& content)
{
    return QJsonDocument(QJsonObject{{"model", "alpha:7b"},
                                     {"message", QJsonObject{{"role", "assistant"}, {"content", content}}},
                                     {"done", true}})
        .toJson(QJsonDocument::Compact);
}

// analyze_text through the method table: the screen's text from a fake capture engine, the
// answer from the local model service talking to a scripted model server on 127.0.0.1.
class AnalyzeTextTest : public tests::TextScreenFixture {
protected:
    void SetUp() override
    {
        TextScreenFixture::SetUp();
        service->setLanguageModel(std::make_shared<LocalLLMService>(LocalLLMService::Settings{server.baseUrl(), 10, 180}));
    }

    // The model exchange runs on real sockets; no time limit runs out, since virtual time
    // stands still unless moveTime is set.
    QJsonObject analyze(const QJsonObject& params, bool moveTime = false)
    {
        TaskOutcome<QJsonValue> outcome;
        auto running = tests::recordOutcome(AutomationMethodTable::execute(*service, "analyze_text", params), outcome);
        EXPECT_TRUE(tests::processEventsUntil([&] {
            if (moveTime)
                clock.advance(0.1);
            platform::VirtualClock::drainMainThread();
            return outcome.finished;
        }));
        if (outcome.error)
            return {{"error", *outcome.error}};
        return outcome.value.value_or(QJsonValue()).toObject();
    }
    QJsonObject chatRequest() const
    {
        return QJsonDocument::fromJson(server.requestsTo("/api/chat").value(0).body).object();
    }

    ScriptedHttpServer server;
};

} // namespace

TEST_F(AnalyzeTextTest, AsksTheModelAboutTheWholeScreenTextAndAnswersWithItsReply)
{
    server.answer("GET /api/tags", {200, R"({"models":[{"name":"zeta"},{"name":"alpha:7b"}]})"});
    server.answer("POST /api/chat", {200, chatReply("The dialog asks to save changes.")});
    screenText = QString("Save changes?\nDon't Save  Cancel  Save\n") + QString(5000, u'x');
    preferences().setAutomationShowsActivity(true);
    bool shown = false;
    QObject::connect(service.get(), &VidmiraAutomationService::isActiveChanged, [&] {
        shown = shown || service->activityDescription() == QStringLiteral("Analyzing text");
    });

    EXPECT_EQ(analyze({{"prompt", "What does the dialog ask?"}, {"apply_capture_area", false}}),
              (QJsonObject{{"success", true}, {"message", "The dialog asks to save changes."}}));
    EXPECT_TRUE(shown);
    EXPECT_FALSE(service->isActive());
    ASSERT_FALSE(capture->snapshotRequests.empty());
    EXPECT_EQ(capture->snapshotRequests.back().purpose, "automation analyze_text");
    EXPECT_FALSE(capture->snapshotRequests.back().applyingCaptureArea);
    const QJsonArray messages = chatRequest().value("messages").toArray();
    EXPECT_EQ(messages.last().toObject().value("content").toString(),
              "What does the dialog ask?\n\nScreen text:\n" + screenText)
        << "the prompt unchanged and the text not shortened";
    EXPECT_EQ(chatRequest().value("model"), "alpha:7b");

    // A screen without text is still asked about.
    screenText.clear();
    server.answer("POST /api/chat", {200, chatReply("The screen is blank.")});
    EXPECT_EQ(analyze({{"prompt", "Anything?"}}).value("message"), "The screen is blank.");
    EXPECT_TRUE(capture->snapshotRequests.back().applyingCaptureArea) << "the capture area applies by default";
}

TEST_F(AnalyzeTextTest, AnUnavailableOrFailingModelIsOneError)
{
    struct Case {
        const char* name;
        ScriptedHttpServer::Answer tags;
        ScriptedHttpServer::Answer chat;
    };
    const std::vector<Case> cases = {
        {"no model", {200, R"({"models":[]})"}, {200, chatReply("unused")}},
        {"server error", {500, "{}"}, {200, chatReply("unused")}},
        {"failed request", {200, R"({"models":[{"name":"alpha"}]})"}, {500, R"({"error":"out of memory"})"}},
    };
    for (const auto& c : cases) {
        server.answer("GET /api/tags", c.tags);
        server.answer("POST /api/chat", c.chat);
        EXPECT_EQ(analyze({{"prompt", "Summarise"}}), (QJsonObject{{"error", unavailable}})) << c.name;
        EXPECT_FALSE(service->isActive()) << c.name;
        EXPECT_TRUE(Metrics::formattedMetrics().isEmpty()) << c.name;
    }
}

TEST_F(AnalyzeTextTest, GatesAndFramesComeBeforeTheModel)
{
    preferences().setAutomationReadAccessEnabled(false);
    EXPECT_EQ(analyze({{"prompt", "x"}}).value("error"), "Automation read access is disabled in Vidmira Settings.");
    EXPECT_TRUE(capture->calls.isEmpty());
    preferences().setAutomationReadAccessEnabled(true);
    EXPECT_EQ(analyze({}).value("error"), "Missing string parameter: prompt.");

    capture->snapshot.reset();
    const double before = clock.uptime();
    EXPECT_EQ(analyze({{"prompt", "x"}}, true).value("error"), "No capture frame is available.");
    EXPECT_GE(clock.uptime() - before, 6.0) << "it waits six seconds for a frame";
    EXPECT_TRUE(server.requests().isEmpty()) << "no frame, no question";
}
