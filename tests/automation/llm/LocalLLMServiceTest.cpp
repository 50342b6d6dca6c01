/*
 * Checks how the service turns a local model server's HTTP replies into an availability, a verdict
 * on a condition or a plain text answer. A test scripts the replies, runs an operation to its end
 * with finish(), then inspects the requests the server received and the lines the console holds.
 * Both evaluate() and analyze() first fetch the model list and go on to the chat only when it
 * names a model. An unavailable model gives no result silently, while a failed chat gives no
 * result and one log line.
 */
#include "automation/llm/LocalLLMService.h"

#include "tests/support/EventLoopWait.h"
#include "tests/fakes/ScriptedHttpServer.h"
#include "tests/automation/TaskOutcome.h"
#include "foundation/Console.h"
#include "platform/time/VirtualClock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace vidmira {
namespace {

using tests::ScriptedHttpServer;
using tests::TaskOutcome;
using Answer = ScriptedHttpServer::Answer;
using Availability = LanguageModel::Availability;
using ConditionResult = LanguageModel::ConditionResult;

QByteArray json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The reply around the model's own words. For an evaluation the content is itself JSON text, which
// the serializer escapes into a string; for an analysis it is plain prose.
QByteArray chatReply(const QString& content)
{
    return json({{"model", "alpha"}, {"message", QJsonObject{{"role", "assistant"}, {"content", content}}}, {"done", true}});
}

// Listed out of name order on purpose: "zeta:latest" comes first here, so a service that took the
// server's first entry would not arrive at the expected "alpha:7b".
const QByteArray twoModels = R"({"models":[{"name":"zeta:latest"},{"name":"alpha:7b"}]})";

// A well-formed model list just larger than the model server's replies may be.
QByteArray oversizedModelList()
{
    // The list starts with a usable model and stays valid JSON to its end. Its size is therefore
    // the one reason to refuse it. The loop stops with the first entry that takes it past the
    // limit.
    QByteArray list = R"({"models":[{"name":"alpha:7b"})";
    while (list.size() <= LocalLLMService::maxReplyBytes)
        list += R"(,{"name":"zeta:latest","digest":"0123456789abcdef0123456789abcdef"})";
    return list + "]}";
}

// Four times the limit, sent as long as the client reads.
constexpr qint64 endlessReply = 4 * LocalLLMService::maxReplyBytes;

// Every exchange runs on real sockets, while every time limit runs on a clock that moves
// only when a test says so: no limit can strike because the machine is slow.
class LocalLLMServiceTest : public testing::Test {
protected:
    void SetUp() override { Console::resetForTesting(); }

    // Each call makes a new service on the scripted server. Used as a temporary inside
    // finish(...), it lives until the end of that whole expression, so it outlasts the operation.
    // 180.0 is the limit in seconds that the last test runs into.
    LocalLLMService service() const { return LocalLLMService({server.baseUrl(), 10.0, 180.0}); }

    // What the operation ended with; a default value (and a failure) when it did not end.
    template <typename T>
    T finish(platform::MainTask<T> task)
    {
        // The returned handle has to stay in a variable while the event loop turns, or the
        // operation could be dropped before it ends. For an optional result the fallback T{}
        // equals std::nullopt, which many tests expect; the two checks here still fail the test
        // when nothing arrived.
        TaskOutcome<T> outcome;
        auto running = tests::recordOutcome(std::move(task), outcome);
        EXPECT_TRUE(tests::processEventsUntil([&] { return outcome.finished; }));
        EXPECT_TRUE(outcome.value.has_value());
        return outcome.value.value_or(T{});
    }

    QStringList logLinesWith(const QString& start) const
    {
        // filter() finds the text anywhere in a line, not just at its beginning, and looks at the
        // last 15 lines only. Tests that count lines therefore reset the console first.
        return Console::recentLogLines(15).filter(start);
    }

    QJsonObject chatRequest(qsizetype index = 0) const
    {
        // value() gives a default request when the index is out of range, so a chat that was not
        // sent shows up as an empty object in a comparison instead of an invalid access.
        return QJsonDocument::fromJson(server.requestsTo("/api/chat").value(index).body).object();
    }

    // The clock is declared before the guard that installs it, so it is destroyed after the guard
    // has let go of it.
    platform::VirtualClock clock;
    platform::ScopedClock installed{clock};
    ScriptedHttpServer server;
};

TEST_F(LocalLLMServiceTest, AvailabilityFollowsTheServersModelList)
{
    struct Case {
        const char* name;
        Answer tags;
        Availability expected;
    };
    // The oversized list names "alpha:7b" like the first case does. Without the size limit it
    // would be reported as available, so this row fails if the limit is lost.
    const Case cases[] = {
        {"the first model in name order", {200, twoModels}, Availability::availableWith("alpha:7b")},
        {"no model yet", {200, R"({"models":[]})"},
         Availability::unavailable("The on-device model is still downloading. Try again later.")},
        {"a server error", {500, R"({"error":"boom"})"}, Availability::unavailable("The on-device model is unavailable.")},
        {"not a model list", {200, "<html>"}, Availability::unavailable("The on-device model is unavailable.")},
        {"a list beyond the size limit", {200, oversizedModelList()},
         Availability::unavailable("The on-device model is unavailable.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one route, so each answer has to replace the one before it.
        server.answer("GET /api/tags", c.tags);
        EXPECT_EQ(finish(service().availability()), c.expected);
    }
}

TEST_F(LocalLLMServiceTest, NoServerListeningNeedsOneInWords)
{
    // Listening without a port number lets the system choose a free one. Closing the socket again
    // leaves an address where a connection is refused. The port is read before close(), since a
    // closed QTcpServer reports 0.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QUrl nobody(QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort()));
    closed.close();

    const LocalLLMService absent({nobody, 10.0, 180.0});
    EXPECT_EQ(finish(absent.availability()),
              Availability::unavailable("Requires a local model server on this computer."));
    EXPECT_EQ(finish(absent.evaluate("c", "t")), std::nullopt);
    // Having no server is a normal state and not a failed evaluation, so even the attempt to
    // evaluate leaves no log line.
    EXPECT_TRUE(logLinesWith("LocalLLM").isEmpty());
}

TEST_F(LocalLLMServiceTest, EvaluateAsksForTheStructuredAnswerAndSharesNothingBetweenCalls)
{
    server.answer("GET /api/tags", {200, twoModels});
    server.answer("POST /api/chat", {200, chatReply(R"({"matched":true,"reason":"A save dialog is shown."})")});
    const LocalLLMService model = service();

    EXPECT_EQ(finish(model.evaluate("a dialog asks to save", "Save changes?\nCancel")),
              std::optional(ConditionResult{true, "A save dialog is shown."}));
    // Empty texts are no reason to skip the question; the request they produce is checked further
    // down.
    EXPECT_EQ(finish(model.evaluate("", "")), std::optional(ConditionResult{true, "A save dialog is shown."}));

    ASSERT_EQ(server.requestsTo("/api/chat").size(), 2);
    EXPECT_EQ(server.requestsTo("/api/chat")[0].headers.value("content-type"), "application/json");
    // The whole body is compared, so an added, missing or altered field fails the test. The order
    // of keys does not matter to QJsonObject, while the order of the two messages does.
    const QJsonObject expected{
        {"model", "alpha:7b"},
        {"stream", false},
        {"messages", QJsonArray{
             QJsonObject{{"role", "system"},
                         {"content", "You decide whether a described condition is true given text captured from a\n"
                                     "computer screen. Only report a match when the condition is clearly satisfied\n"
                                     "by the text. Be precise and avoid false positives."}},
             QJsonObject{{"role", "user"},
                         {"content", "Condition: a dialog asks to save\n\nScreen text:\nSave changes?\nCancel\n\n"
                                     "Does the screen text satisfy the condition?"}}}},
        {"format", QJsonObject{
             {"type", "object"},
             {"properties", QJsonObject{
                  {"matched", QJsonObject{{"type", "boolean"},
                                          {"description", "true only if the condition is clearly satisfied by the screen text"}}},
                  {"reason", QJsonObject{{"type", "string"},
                                         {"description", "one short sentence explaining the decision"}}}}},
             {"required", QJsonArray{"matched", "reason"}}}},
    };
    EXPECT_EQ(chatRequest(0), expected);
    // The second call starts afresh: its own model check, no earlier turn, empty texts sent.
    EXPECT_EQ(server.requestsTo("/api/tags").size(), 2);
    const QJsonArray second = chatRequest(1).value("messages").toArray();
    ASSERT_EQ(second.size(), 2);
    // Three line breaks follow "Screen text:": one ends the heading, then comes the empty text,
    // then the two that set off the question.
    EXPECT_EQ(second[1].toObject().value("content").toString(),
              "Condition: \n\nScreen text:\n\n\nDoes the screen text satisfy the condition?");
}

TEST_F(LocalLLMServiceTest, AFailedEvaluationGivesNoResultAndOneLogLine)
{
    struct Case {
        const char* name;
        Answer chat;
        QString logged;
    };
    // Each row breaks the exchange at a different stage: the HTTP status, the model's own JSON,
    // the envelope around it, and the size of the reply. The second row has "matched" as a string
    // and no "reason" at all.
    const Case cases[] = {
        {"a server error", {500, R"({"error":"model crashed"})"},
         "LocalLLM evaluate failed: The model server answered with HTTP status 500."},
        {"an answer outside the schema", {200, chatReply(R"({"matched":"yes"})")},
         "LocalLLM evaluate failed: The model's answer has no \"matched\" and \"reason\"."},
        {"no message at all", {200, "{}"}, "LocalLLM evaluate failed: The model server's answer holds no message."},
        {"an answer that does not end", {200, {}, false, endlessReply},
         "LocalLLM evaluate failed: The model server's answer is larger than 4 MiB."},
    };
    server.answer("GET /api/tags", {200, twoModels});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so that the count of one below covers this case's evaluation
        // alone.
        Console::resetForTesting();
        server.answer("POST /api/chat", c.chat);
        EXPECT_EQ(finish(service().evaluate("c", "t")), std::nullopt);
        const QStringList lines = logLinesWith("LocalLLM");
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].endsWith(c.logged)) << lines[0].toStdString();
    }
    // The endless answer was cut off once it passed the limit, not read to its end.
    ASSERT_TRUE(tests::processEventsUntil([&] { return server.streamsEnded(); }));
    // The bound is twice the reply limit: with the 4 MiB named in the message, endlessReply is 16
    // MiB and the bound 8 MiB. The slack covers bytes the server had already handed to the socket
    // buffers when the client stopped reading.
    EXPECT_LT(server.streamedBytesSent(), endlessReply / 2);
}

TEST_F(LocalLLMServiceTest, AnUnavailableModelIsNotAskedAndNothingIsLogged)
{
    // The list is valid but empty, so both operations end after the model check and no chat
    // request goes out.
    server.answer("GET /api/tags", {200, R"({"models":[]})"});
    EXPECT_EQ(finish(service().evaluate("c", "t")), std::nullopt);
    EXPECT_EQ(finish(service().analyze("p", "t")), std::nullopt);
    EXPECT_TRUE(server.requestsTo("/api/chat").isEmpty());
    EXPECT_TRUE(logLinesWith("LocalLLM").isEmpty());
}

TEST_F(LocalLLMServiceTest, AnalyzeUsesPlainChatAndReturnsTheTextUnchanged)
{
    server.answer("GET /api/tags", {200, twoModels});
    server.answer("POST /api/chat", {200, chatReply("  Two buttons: Save and Cancel.\n")});

    // The leading spaces and the final line break have to survive: the answer is not trimmed.
    EXPECT_EQ(finish(service().analyze("List the buttons.", "Save\nCancel")),
              std::optional<QString>("  Two buttons: Save and Cancel.\n"));
    const QJsonObject request = chatRequest();
    // The schema belongs to evaluate() alone. Sent here, it would push the model into answering
    // with the verdict object instead of free text.
    EXPECT_FALSE(request.contains("format"));
    EXPECT_FALSE(request.contains("options"));
    EXPECT_EQ(request.value("messages").toArray(),
              (QJsonArray{QJsonObject{{"role", "system"},
                                      {"content", "You analyze text captured from a remote screen and answer the "
                                                  "user's request concisely and accurately."}},
                          QJsonObject{{"role", "user"}, {"content", "List the buttons.\n\nScreen text:\nSave\nCancel"}}}));

    Console::resetForTesting();
    // The model list still names a model, so the service gets as far as the chat and fails there.
    // The log line carries the name of the operation, "analyze" here.
    server.answer("POST /api/chat", {404, R"({"error":"model not found"})"});
    EXPECT_EQ(finish(service().analyze("p", "t")), std::nullopt);
    const QStringList lines = logLinesWith("LocalLLM");
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith("LocalLLM analyze failed: The model server answered with HTTP status 404."));
}

TEST_F(LocalLLMServiceTest, AModelThatNeverAnswersEndsTheEvaluationAfterItsTimeLimit)
{
    server.answer("GET /api/tags", {200, twoModels});
    server.answer("POST /api/chat", {200, {}, true});
    const LocalLLMService model = service();

    TaskOutcome<std::optional<ConditionResult>> outcome;
    auto running = tests::recordOutcome(model.evaluate("c", "t"), outcome);
    // The clock may move only once the chat request has reached the server. Moved earlier, the 179
    // s could pass before the chat's time limit had begun to run.
    ASSERT_TRUE(tests::processEventsUntil([&] { return !server.requestsTo("/api/chat").isEmpty(); }));

    clock.advance(179.0);
    // Gives an end that comes too early the chance to show itself; without this turn of the event
    // loop the next check would prove little.
    QCoreApplication::processEvents();
    EXPECT_FALSE(outcome.finished);

    // 179 + 1 = 180 s, exactly the limit, so it has to strike at its value and not just beyond it.
    clock.advance(1.0);
    ASSERT_TRUE(tests::processEventsUntil([&] { return outcome.finished; }));
    ASSERT_TRUE(outcome.value.has_value());
    // Two optionals are nested here: the outer one says that the task delivered a value, the inner
    // one that this value is "no result".
    EXPECT_EQ(*outcome.value, std::nullopt);
    const QStringList lines = logLinesWith("LocalLLM");
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith("LocalLLM evaluate failed: The model server did not answer within 180 s."));
}

} // namespace
} // namespace vidmira
