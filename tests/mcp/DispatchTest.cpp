#include "mcp/MCPServer.h"
#include "mcp/VidmiraIPCClient.h"
#include "platform/paths/AutomationConnectionFile.h"
#include "tests/fakes/automation_server/FakeAutomationServer.h"
#include "tests/mcp/McpTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <thread>
#include <unistd.h>

using vidmira::mcp::MCPServer;
using vidmira::mcp::VidmiraIPCClient;
using namespace vidmira::tests;

namespace {

VidmiraIPCClient clientWithoutApplication()
{
    return VidmiraIPCClient({"/nonexistent-home", "app.vidmira.Test", {}});
}

std::vector<QJsonObject> answersTo(const QByteArray& line)
{
    VidmiraIPCClient client = clientWithoutApplication();
    AnswerLines answers;
    MCPServer server(client, answers.writer());
    server.handle(line);
    return answers.objects();
}

QJsonObject errorAnswer(const QJsonValue& id, int code, const QString& message)
{
    return QJsonObject{{"jsonrpc", "2.0"}, {"id", id}, {"error", QJsonObject{{"code", code}, {"message", message}}}};
}

} // namespace

TEST(Dispatch, AnswersProtocolFaultsWithTheirCodes)
{
    struct Case {
        const char* line;
        std::vector<QJsonObject> expected;
    };
    const std::vector<Case> cases = {
        {"[]", {errorAnswer(QJsonValue::Null, -32700, "Parse error: MCP message must be a JSON object.")}},
        {R"([{"id":1,"method":"ping"}])",
         {errorAnswer(QJsonValue::Null, -32700, "Parse error: MCP message must be a JSON object.")}},
        {"5", {errorAnswer(QJsonValue::Null, -32700, "Parse error: illegal value")}},
        {R"("ping")", {errorAnswer(QJsonValue::Null, -32700, "Parse error: illegal value")}},
        {R"({"id":1,"method":)", {errorAnswer(QJsonValue::Null, -32700, "Parse error: unterminated object")}},
        {R"({"id":3})", {errorAnswer(3, -32600, "Missing method.")}},
        {R"({"id":3,"method":5})", {errorAnswer(3, -32600, "Missing method.")}},
        {R"({"method":5})", {}},
        {R"({"id":"x","method":"Tools/List"})", {errorAnswer("x", -32601, "Method not found: Tools/List.")}},
        {R"({"id":4,"method":"resources/list"})", {errorAnswer(4, -32601, "Method not found: resources/list.")}},
        {R"({"method":"resources/list"})", {}},
        {R"({"id":5,"method":"tools/call"})", {errorAnswer(5, -32602, "tools/call requires a tool name.")}},
        {R"({"id":5,"method":"tools/call","params":{"name":5}})",
         {errorAnswer(5, -32602, "tools/call requires a tool name.")}},
        {R"({"id":5,"method":"tools/call","params":[1]})",
         {errorAnswer(5, -32602, "tools/call requires a tool name.")}},
        {R"({"method":"tools/call","params":{}})", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(texts(answersTo(c.line)), texts(c.expected));
    }
}

TEST(Dispatch, EchoesTheIdUnchangedAndAnswersNotificationsWithNothing)
{
    struct Case {
        const char* line;
        std::vector<QJsonObject> expected;
    };
    QJsonObject empty;
    const std::vector<Case> cases = {
        {R"({"jsonrpc":"2.0","id":7,"method":"ping"})", {{{"jsonrpc", "2.0"}, {"id", 7}, {"result", empty}}}},
        {R"({"id":null,"method":"ping"})", {{{"jsonrpc", "2.0"}, {"id", QJsonValue::Null}, {"result", empty}}}},
        {R"({"id":"a-1","method":"ping","jsonrpc":"1.0"})", {{{"jsonrpc", "2.0"}, {"id", "a-1"}, {"result", empty}}}},
        {R"({"id":2.5,"method":"ping"})", {{{"jsonrpc", "2.0"}, {"id", 2.5}, {"result", empty}}}},
        {R"({"id":{"k":[1]},"method":"ping"})",
         {{{"jsonrpc", "2.0"}, {"id", QJsonObject{{"k", QJsonArray{1}}}}, {"result", empty}}}},
        {R"({"method":"ping"})", {}},
        {R"({"id":1,"method":"notifications/initialized"})", {}},
        {R"({"id":1,"method":"notifications/cancelled","params":{"requestId":3}})", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(texts(answersTo(c.line)), texts(c.expected));
    }
    std::vector<QJsonObject> answers = answersTo(R"({"id":12345678901234567,"method":"ping"})");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(compact(answers[0]).contains("\"id\":12345678901234567"));
}

TEST(Dispatch, InitializeNamesTheClientsProtocolVersion)
{
    struct Case {
        const char* params;
        const char* version;
    };
    const std::vector<Case> cases = {
        {R"(,"params":{"protocolVersion":"2024-11-05"})", "2024-11-05"},
        {R"(,"params":{"protocolVersion":""})", ""},
        {R"(,"params":{"protocolVersion":3})", "2025-06-18"},
        {R"(,"params":"x")", "2025-06-18"},
        {"", "2025-06-18"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        std::vector<QJsonObject> answers = answersTo(QByteArray(R"({"id":1,"method":"initialize")") + c.params + "}");
        ASSERT_EQ(answers.size(), 1u);
        QJsonObject result = answers[0].value("result").toObject();
        EXPECT_EQ(result.value("protocolVersion").toString(), QLatin1String(c.version));
        EXPECT_EQ(result.value("capabilities").toObject(),
                  (QJsonObject{{"tools", QJsonObject{{"listChanged", false}}}}));
        EXPECT_EQ(result.value("serverInfo").toObject(), (QJsonObject{{"name", "vidmira"}, {"version", "1.0.0"}}));
        EXPECT_EQ(result.value("instructions").toString(),
                  "Observe an HDMI capture target with screenshots/OCR and, when explicitly enabled in Vidmira "
                  "Settings, control it through Mirakey. Capture a fresh frame before coordinate clicks and use "
                  "wait_for_change after actions.");
    }
}

TEST(Dispatch, ToolsListHoldsTheToolTable)
{
    std::vector<QJsonObject> answers = answersTo(R"({"id":1,"method":"tools/list"})");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].value("result").toObject(), (QJsonObject{{"tools", MCPServer::tools()}}));
}

class DispatchWithApplication : public ::testing::Test {
protected:
    TemporaryHome home;
    QString token = "T0KEN";
    FakeApplication application{token};
    FakeAutomationServer server{home.file("s.sock"), [this](const QByteArray& line) { return application.reply(line); }};
    VidmiraIPCClient client{{home.path(), "app.vidmira.Test", {}}};
    AnswerLines answers;
    MCPServer mcp{client, answers.writer()};

    void SetUp() override
    {
        FakeAutomationServer::writeConnectionFile(vidmira::platform::automationConnectionFile(home.path()),
                                                  server.socketPath(), token, ::getpid());
    }
};

TEST_F(DispatchWithApplication, CallsTheApplicationWithTheToolNameAndArguments)
{
    mcp.handle(R"({"id":1,"method":"tools/call","params":{"name":"status","arguments":{"a":[1,"b"]}}})");
    mcp.handle(R"({"id":2,"method":"tools/call","params":{"name":"status","arguments":"not an object"}})");
    mcp.handle(R"({"id":3,"method":"tools/call","params":{"name":"no_such_tool"}})");
    // A U+0000 in the tool name comes back in the application's error text, which passes whole.
    mcp.handle(R"({"id":4,"method":"tools/call","params":{"name":"odd\u0000name"}})");

    std::vector<QByteArray> requests = server.requests();
    ASSERT_EQ(requests.size(), 4u);
    const QString oddName = "odd" + QString(QChar(0)) + "name";
    EXPECT_EQ(parseObject(requests[0]).value("params").toObject(), (QJsonObject{{"a", QJsonArray{1, "b"}}}));
    EXPECT_EQ(parseObject(requests[1]).value("params").toObject(), QJsonObject());
    EXPECT_EQ(parseObject(requests[2]).value("method").toString(), "no_such_tool");

    EXPECT_EQ(parseObject(requests[3]).value("method").toString(), oddName);

    std::vector<QJsonObject> results = answers.objects();
    ASSERT_EQ(results.size(), 4u);
    EXPECT_FALSE(results[0].value("result").toObject().contains("isError"));
    EXPECT_EQ(results[2].value("result").toObject(),
              (QJsonObject{{"isError", true},
                           {"content", QJsonArray{QJsonObject{{"type", "text"},
                                                              {"text", "Unknown automation method: no_such_tool."}}}}}));
    EXPECT_EQ(results[3].value("result").toObject().value("content").toArray().at(0).toObject().value("text").toString(),
              "Unknown automation method: " + oddName + ".");
}

TEST_F(DispatchWithApplication, ACallWithoutIdIsCarriedOutAndAnswersNothing)
{
    mcp.handle(R"({"method":"tools/call","params":{"name":"status"}})");
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(answers.lines().empty());
}

TEST(ServerLoop, ReadsLinesToTheEndAndSkipsBlankOnes)
{
    int pipeEnds[2];
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
    QByteArray input = "\n   \t \n\xe2\x80\x83\n{\"id\":1,\"method\":\"ping\"}\r\n  {\"id\":2,\"method\":\"ping\"}  \n"
                       "{\"id\":3,\"method\":\"ping\"}";
    ASSERT_EQ(::write(pipeEnds[1], input.constData(), static_cast<std::size_t>(input.size())), input.size());
    ::close(pipeEnds[1]);

    VidmiraIPCClient client = clientWithoutApplication();
    AnswerLines answers;
    MCPServer server(client, answers.writer());
    server.run(pipeEnds[0]);
    ::close(pipeEnds[0]);

    std::vector<int> ids;
    for (const QJsonObject& answer : answers.objects())
        ids.push_back(answer.value("id").toInt());
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3}));
    for (const QByteArray& line : answers.lines()) {
        EXPECT_TRUE(line.endsWith('\n'));
        EXPECT_EQ(line.count('\n'), 1);
    }
}

TEST(ServerLoop, ANonBlockingInputWithoutDataYetIsNotItsEnd)
{
    int pipeEnds[2];
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK), 0);
    VidmiraIPCClient client = clientWithoutApplication();
    AnswerLines answers;
    MCPServer server(client, answers.writer());
    std::thread loop([&] { server.run(pipeEnds[0]); });

    auto send = [&](const QByteArray& line) {
        ASSERT_EQ(::write(pipeEnds[1], line.constData(), static_cast<std::size_t>(line.size())), line.size());
    };
    send("{\"id\":1,\"method\":\"ping\"}\n");
    // Once the first answer is out, the loop has read everything there was and waits for more.
    while (answers.lines().empty())
        std::this_thread::yield();
    send("{\"id\":2,\"method\":\"ping\"}\n");
    ::close(pipeEnds[1]);
    loop.join();
    ::close(pipeEnds[0]);

    std::vector<int> ids;
    for (const QJsonObject& answer : answers.objects())
        ids.push_back(answer.value("id").toInt());
    EXPECT_EQ(ids, (std::vector<int>{1, 2}));
}
