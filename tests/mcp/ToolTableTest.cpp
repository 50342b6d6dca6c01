#include "mcp/MCPServer.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using vidmira::mcp::MCPServer;

namespace {

struct ToolRow {
    const char* name;
    const char* description;
    std::vector<const char*> required;
};

const std::vector<ToolRow> toolRows = {
    {"status", "Get Vidmira capture, audio, color, recording, Mirakey, and automation status.", {}},
    {"list_capture_devices",
     "List video capture devices and every selectable resolution, frame rate, pixel format, and color mode.", {}},
    {"diagnostics", "Get current performance metrics and recent Vidmira diagnostic log lines.", {}},
    {"select_capture_mode", "Select a capture device and exact mode returned by list_capture_devices.",
     {"device_id", "mode_id"}},
    {"list_mirakeys", "List discovered Mirakey devices, connection states, and the selected dongle.", {}},
    {"connect_mirakey", "Connect a discovered Mirakey. Requires control access in Vidmira Settings.", {"dongle_id"}},
    {"disconnect_mirakey", "Disconnect the selected Mirakey. Requires control access in Vidmira Settings.", {}},
    {"capture_frame",
     "Capture the current remote display as PNG. Optionally downsample to a maximum size. Returns a frame ID used "
     "for stale-frame-safe actions.",
     {}},
    {"recognize_text", "Run accurate local OCR on the current remote display and return text plus its frame ID.", {}},
    {"start_text_logging", "OCR the remote display for a fixed duration and return the unique text lines observed.",
     {"duration"}},
    {"start_text_stream",
     "Begin a background OCR stream that continuously accumulates de-duplicated text from the remote display. "
     "Returns immediately; call poll_text_stream to receive newly-seen lines (e.g. to scan for keywords) and "
     "stop_text_stream when finished. Other tools (such as capture_frame) can be called while the stream runs.",
     {}},
    {"poll_text_stream",
     "Return text lines newly observed since the last poll on the active text stream (using the same "
     "de-duplication as start_text_logging). Returns immediately. Auto-stops if not polled for 90 seconds.",
     {}},
    {"stop_text_stream", "Stop the active background text stream.", {}},
    {"analyze_text",
     "Run the on-device model over the current screen's OCR text and return the answer (extraction, "
     "classification, summary, Q&A). Requires a local model server on this computer; errors if unavailable.",
     {"prompt"}},
    {"poll_triggers",
     "Return local AI-watcher trigger events (configured in Vidmira Settings > Automation) that fired since the "
     "last poll. Each event has condition, reason, text, and firedAt.",
     {}},
    {"start_video_capture", "Record full-frame video for a fixed duration and return the saved movie file path.",
     {"duration"}},
    {"wait_for_change",
     "Wait until the remote display differs meaningfully from a previously captured frame, then return the new PNG.",
     {"frame_id"}},
    {"type_text", "Type ASCII text on the remote target through Mirakey. Requires control access in Settings.",
     {"text"}},
    {"press_key", "Press and release a named key on the remote target, optionally with modifiers.", {"key"}},
    {"move_pointer",
     "Move the remote pointer by relative HID counts. Capture another frame to verify its new position.",
     {"dx", "dy"}},
    {"scroll", "Scroll the remote target through Mirakey.", {"amount"}},
    {"click",
     "Click at the remote pointer's current position. Supply the latest frame ID to reject stale actions.", {}},
    {"click_at",
     "Best-effort click at a captured pixel. Mirakey is relative HID, so target pointer acceleration can require a "
     "follow-up screenshot and correction.",
     {"x", "y", "frame_id"}},
    {"release_all_inputs",
     "Emergency release of all Mirakey keyboard and mouse state. This safety action is always allowed.", {}},
};

struct PropertyRow {
    const char* tool;
    const char* parameter;
    const char* type;
    const char* description;
    QJsonValue defaultValue; // undefined: no "default" member
};

const QString captureArea = QStringLiteral("Apply Vidmira's configured capture crop.");
const QString duration = QStringLiteral("Capture duration in seconds, clamped to 0.5 through 300.");

const std::vector<PropertyRow> propertyRows = {
    {"select_capture_mode", "device_id", "string", "Stable capture-device identifier.", QJsonValue::Undefined},
    {"select_capture_mode", "mode_id", "string", "Exact mode identifier.", QJsonValue::Undefined},
    {"connect_mirakey", "dongle_id", "string", "Identifier returned by list_mirakeys.", QJsonValue::Undefined},
    {"capture_frame", "apply_capture_area", "boolean", "Apply Vidmira's configured capture crop.", true},
    {"capture_frame", "max_width", "integer",
     "Optional maximum output width. Vidmira preserves aspect ratio and never upscales.", QJsonValue::Undefined},
    {"capture_frame", "max_height", "integer",
     "Optional maximum output height. Vidmira preserves aspect ratio and never upscales.", QJsonValue::Undefined},
    {"recognize_text", "apply_capture_area", "boolean", "Apply Vidmira's configured capture crop.", true},
    {"start_text_logging", "duration", "number", "Capture duration in seconds, clamped to 0.5 through 300.", 30},
    {"start_text_logging", "apply_capture_area", "boolean", "Apply Vidmira's configured capture crop.", true},
    {"start_text_stream", "apply_capture_area", "boolean", "Apply Vidmira's configured capture crop.", true},
    {"analyze_text", "prompt", "string", "What to extract, classify, or answer about the screen text.",
     QJsonValue::Undefined},
    {"analyze_text", "apply_capture_area", "boolean", "Apply Vidmira's configured capture crop.", true},
    {"start_video_capture", "duration", "number", "Capture duration in seconds, clamped to 0.5 through 300.", 30},
    {"wait_for_change", "frame_id", "string", "Frame ID returned by capture_frame or wait_for_change.",
     QJsonValue::Undefined},
    {"wait_for_change", "timeout", "number", "Timeout in seconds, from 0.1 through 60.", 10},
    {"wait_for_change", "minimum_difference", "number",
     "Fraction of sampled pixels that must change, from 0 through 1.", 0.015},
    {"type_text", "text", "string", "Text to type on the remote target.", QJsonValue::Undefined},
    {"press_key", "key", "string", "Key name such as enter, escape, tab, delete, up, f1, or a letter/digit.",
     QJsonValue::Undefined},
    {"press_key", "modifiers", "array", "Any of control, shift, option, or command.", QJsonValue::Undefined},
    {"move_pointer", "dx", "integer", "Horizontal relative movement.", QJsonValue::Undefined},
    {"move_pointer", "dy", "integer", "Vertical relative movement.", QJsonValue::Undefined},
    {"scroll", "amount", "integer", "Signed wheel movement; positive and negative scroll opposite directions.",
     QJsonValue::Undefined},
    {"click", "button", "string", "left, right, or middle.", QStringLiteral("left")},
    {"click", "frame_id", "string", "Optional current frame ID for stale-frame validation.", QJsonValue::Undefined},
    {"click_at", "x", "integer", "Horizontal pixel in the referenced frame.", QJsonValue::Undefined},
    {"click_at", "y", "integer", "Vertical pixel in the referenced frame.", QJsonValue::Undefined},
    {"click_at", "frame_id", "string", "Current frame ID; the click is rejected if the display changed.",
     QJsonValue::Undefined},
    {"click_at", "button", "string", "left, right, or middle.", QStringLiteral("left")},
};

QJsonObject toolNamed(const char* name)
{
    for (const QJsonValue& tool : MCPServer::tools()) {
        if (tool.toObject().value(QLatin1String("name")).toString() == QLatin1String(name))
            return tool.toObject();
    }
    return {};
}

} // namespace

TEST(ToolTable, ListsTheToolsInOrderWithTheirDescriptionsAndRequiredParameters)
{
    const QJsonArray& tools = MCPServer::tools();
    ASSERT_EQ(tools.size(), static_cast<qsizetype>(toolRows.size()));
    for (std::size_t i = 0; i < toolRows.size(); ++i) {
        SCOPED_TRACE(toolRows[i].name);
        QJsonObject tool = tools.at(static_cast<qsizetype>(i)).toObject();
        EXPECT_EQ(tool.keys(), (QStringList{"description", "inputSchema", "name"}));
        EXPECT_EQ(tool.value("name").toString(), QLatin1String(toolRows[i].name));
        EXPECT_EQ(tool.value("description").toString(), QString::fromUtf8(toolRows[i].description));

        QJsonObject schema = tool.value("inputSchema").toObject();
        EXPECT_EQ(schema.value("type").toString(), "object");
        EXPECT_EQ(schema.value("additionalProperties"), QJsonValue(false));
        EXPECT_TRUE(schema.value("properties").isObject());
        if (toolRows[i].required.empty()) {
            EXPECT_FALSE(schema.contains("required"));
        } else {
            QJsonArray expected;
            for (const char* name : toolRows[i].required)
                expected.append(QLatin1String(name));
            EXPECT_EQ(schema.value("required").toArray(), expected);
        }
    }
}

TEST(ToolTable, DescribesEveryParameterWithItsFormAndDefault)
{
    std::size_t described = 0;
    for (const QJsonValue& tool : MCPServer::tools())
        described += tool.toObject().value("inputSchema").toObject().value("properties").toObject().size();
    EXPECT_EQ(described, propertyRows.size());

    for (const PropertyRow& row : propertyRows) {
        SCOPED_TRACE(std::string(row.tool) + "." + row.parameter);
        QJsonObject property =
            toolNamed(row.tool).value("inputSchema").toObject().value("properties").toObject().value(row.parameter).toObject();
        EXPECT_EQ(property.value("type").toString(), QLatin1String(row.type));
        EXPECT_EQ(property.value("description").toString(), QString::fromUtf8(row.description));
        if (row.defaultValue.isUndefined())
            EXPECT_FALSE(property.contains("default"));
        else
            EXPECT_EQ(property.value("default"), row.defaultValue);
        QStringList expectedKeys{"description", "type"};
        if (!row.defaultValue.isUndefined())
            expectedKeys.prepend("default");
        if (QLatin1String(row.type) == QLatin1String("array"))
            expectedKeys.append("items");
        std::sort(expectedKeys.begin(), expectedKeys.end());
        EXPECT_EQ(property.keys(), expectedKeys);
    }
}

TEST(ToolTable, DefaultsAreJsonNumbersAndBooleansAndArraysHoldStrings)
{
    QJsonObject wait = toolNamed("wait_for_change").value("inputSchema").toObject().value("properties").toObject();
    EXPECT_TRUE(wait.value("timeout").toObject().value("default").isDouble());
    EXPECT_DOUBLE_EQ(wait.value("minimum_difference").toObject().value("default").toDouble(), 0.015);
    QJsonObject capture = toolNamed("capture_frame").value("inputSchema").toObject().value("properties").toObject();
    EXPECT_TRUE(capture.value("apply_capture_area").toObject().value("default").isBool());
    QJsonObject modifiers = toolNamed("press_key").value("inputSchema").toObject().value("properties").toObject().value(
        "modifiers").toObject();
    EXPECT_EQ(modifiers.value("items").toObject(), (QJsonObject{{"type", "string"}}));
}
