#include "mcp/MCPServer.h"
#include "tests/mcp/McpTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using vidmira::mcp::jsonText;
using vidmira::mcp::MCPServer;

namespace {

QJsonValue parseValue(const char* json)
{
    return QJsonDocument::fromJson(QByteArray("[") + json + "]").array().at(0);
}

QJsonObject text(const QString& value)
{
    return QJsonObject{{"type", "text"}, {"text", value}};
}

} // namespace

TEST(ToolResults, FrameResultsBecomeTextWithoutTheImageThenTheImage)
{
    QJsonValue frame = parseValue(R"({"width":8,"id":"f1","png_base64":"iVBORw0K","captured_at":"2026-01-01T00:00:00Z"})");
    for (const char* name : {"capture_frame", "wait_for_change"}) {
        SCOPED_TRACE(name);
        QJsonObject result = MCPServer::toolResult(name, frame);
        EXPECT_FALSE(result.contains("isError"));
        QJsonArray items = result.value("content").toArray();
        ASSERT_EQ(items.size(), 2);
        QString shown = items.at(0).toObject().value("text").toString();
        EXPECT_EQ(items.at(0).toObject().value("type").toString(), "text");
        EXPECT_FALSE(shown.contains("png_base64"));
        EXPECT_LT(shown.indexOf("captured_at"), shown.indexOf("\"id\""));
        EXPECT_LT(shown.indexOf("\"id\""), shown.indexOf("width"));
        EXPECT_TRUE(shown.contains('\n'));
        EXPECT_EQ(items.at(1).toObject(),
                  (QJsonObject{{"type", "image"}, {"data", "iVBORw0K"}, {"mimeType", "image/png"}}));
    }
}

TEST(ToolResults, ShapesFollowTheToolAndFallBackToJsonText)
{
    struct Case {
        const char* tool;
        const char* result;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"recognize_text", R"({"frameID":"F","text":"T"})", "Frame ID: F\n\nT"},
        {"recognize_text", R"({"frameID":"","text":"T"})", "T"},
        {"recognize_text", R"({"frame_id":"G","text":"T"})", "Frame ID: G\n\nT"},
        {"recognize_text", R"({"frameID":7,"frame_id":"G","text":"T"})", "Frame ID: G\n\nT"},
        {"recognize_text", R"({"frameID":"F"})", "Frame ID: F\n\n"},
        {"start_text_logging", R"({"lineCount":3,"durationSeconds":30,"text":"T"})",
         "Line count: 3\nDuration: 30.00 seconds\n\nT"},
        {"start_text_logging", R"({"durationSeconds":2.345,"text":"T"})", "Duration: 2.35 seconds\n\nT"},
        {"start_text_logging", R"({"lineCount":4.9,"text":"T"})", "Line count: 4\n\nT"},
        {"start_text_logging", R"({"text":"T"})", "T"},
        {"start_text_logging", R"({"lineCount":"3","text":"T"})", "T"},
        {"wait_for_change", R"({"id":"f2"})", "{\n    \"id\": \"f2\"\n}"},
        {"capture_frame", R"({"id":"f2","png_base64":5})", "{\n    \"id\": \"f2\",\n    \"png_base64\": 5\n}"},
        {"status", R"({"b":1,"a":[true]})", "{\n    \"a\": [\n        true\n    ],\n    \"b\": 1\n}"},
        {"status", R"("just text")", "just text"},
        {"recognize_text", R"("plain")", "plain"},
        {"status", "null", "null"},
        {"status", "[]", "[\n]"},
        {"status", "2.5", "2.5"},
        {"not_a_tool", R"({"x":1})", "{\n    \"x\": 1\n}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.result);
        QJsonObject result = MCPServer::toolResult(c.tool, parseValue(c.result));
        EXPECT_EQ(result, (QJsonObject{{"content", QJsonArray{text(c.expected)}}}));
    }
}

TEST(ToolResults, JsonTextSortsNestedKeys)
{
    QString shown = jsonText(parseValue(R"({"z":{"b":1,"a":2},"m":null})"));
    EXPECT_LT(shown.indexOf("\"m\""), shown.indexOf("\"z\""));
    EXPECT_LT(shown.indexOf("\"a\""), shown.indexOf("\"b\""));
    EXPECT_FALSE(shown.endsWith('\n'));
}
