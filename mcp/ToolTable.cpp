#include "mcp/MCPServer.h"

namespace vidmira::mcp {

QJsonObject MCPServer::tool(const QString& name, const QString& description, const QJsonObject& properties,
                            const QStringList& required)
{
    QJsonObject schema{
        {QStringLiteral("type"), QStringLiteral("object")},
        {QStringLiteral("properties"), properties},
        {QStringLiteral("additionalProperties"), false},
    };
    if (!required.isEmpty())
        schema.insert(QStringLiteral("required"), QJsonArray::fromStringList(required));
    return QJsonObject{
        {QStringLiteral("name"), name},
        {QStringLiteral("description"), description},
        {QStringLiteral("inputSchema"), schema},
    };
}

QJsonObject MCPServer::stringSchema(const QString& description, const std::optional<QString>& defaultValue)
{
    QJsonObject schema{{QStringLiteral("type"), QStringLiteral("string")}, {QStringLiteral("description"), description}};
    if (defaultValue)
        schema.insert(QStringLiteral("default"), *defaultValue);
    return schema;
}

QJsonObject MCPServer::booleanSchema(const QString& description, bool defaultValue)
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("boolean")},
                       {QStringLiteral("description"), description},
                       {QStringLiteral("default"), defaultValue}};
}

QJsonObject MCPServer::numberSchema(const QString& description, double defaultValue)
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("number")},
                       {QStringLiteral("description"), description},
                       {QStringLiteral("default"), defaultValue}};
}

namespace {

QJsonObject integerSchema(const QString& description)
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("integer")}, {QStringLiteral("description"), description}};
}

QJsonObject stringArraySchema(const QString& description)
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("array")},
                       {QStringLiteral("description"), description},
                       {QStringLiteral("items"), QJsonObject{{QStringLiteral("type"), QStringLiteral("string")}}}};
}

QJsonArray buildTools()
{
    using S = MCPServer;
    const QString captureArea = QStringLiteral("Apply Vidmira's configured capture crop.");
    const QString duration = QStringLiteral("Capture duration in seconds, clamped to 0.5 through 300.");
    const QString button = QStringLiteral("left, right, or middle.");
    const QJsonObject none;

    QJsonArray tools;
    tools.append(S::tool(QStringLiteral("status"),
                         QStringLiteral("Get Vidmira capture, audio, color, recording, Mirakey, and automation status."),
                         none, {}));
    tools.append(S::tool(QStringLiteral("list_capture_devices"),
                         QStringLiteral("List video capture devices and every selectable resolution, frame rate, pixel "
                                        "format, and color mode."),
                         none, {}));
    tools.append(S::tool(QStringLiteral("diagnostics"),
                         QStringLiteral("Get current performance metrics and recent Vidmira diagnostic log lines."), none,
                         {}));
    tools.append(S::tool(QStringLiteral("select_capture_mode"),
                         QStringLiteral("Select a capture device and exact mode returned by list_capture_devices."),
                         {{QStringLiteral("device_id"), S::stringSchema(QStringLiteral("Stable capture-device identifier."))},
                          {QStringLiteral("mode_id"), S::stringSchema(QStringLiteral("Exact mode identifier."))}},
                         {QStringLiteral("device_id"), QStringLiteral("mode_id")}));
    tools.append(S::tool(QStringLiteral("list_mirakeys"),
                         QStringLiteral("List discovered Mirakey devices, connection states, and the selected dongle."),
                         none, {}));
    tools.append(S::tool(QStringLiteral("connect_mirakey"),
                         QStringLiteral("Connect a discovered Mirakey. Requires control access in Vidmira Settings."),
                         {{QStringLiteral("dongle_id"), S::stringSchema(QStringLiteral("Identifier returned by list_mirakeys."))}},
                         {QStringLiteral("dongle_id")}));
    tools.append(S::tool(QStringLiteral("disconnect_mirakey"),
                         QStringLiteral("Disconnect the selected Mirakey. Requires control access in Vidmira Settings."),
                         none, {}));
    tools.append(S::tool(QStringLiteral("capture_frame"),
                         QStringLiteral("Capture the current remote display as PNG. Optionally downsample to a maximum "
                                        "size. Returns a frame ID used for stale-frame-safe actions."),
                         {{QStringLiteral("apply_capture_area"), S::booleanSchema(captureArea, true)},
                          {QStringLiteral("max_width"), integerSchema(QStringLiteral("Optional maximum output width. Vidmira preserves aspect ratio and never upscales."))},
                          {QStringLiteral("max_height"), integerSchema(QStringLiteral("Optional maximum output height. Vidmira preserves aspect ratio and never upscales."))}},
                         {}));
    tools.append(S::tool(QStringLiteral("recognize_text"),
                         QStringLiteral("Run accurate local OCR on the current remote display and return text plus its "
                                        "frame ID."),
                         {{QStringLiteral("apply_capture_area"), S::booleanSchema(captureArea, true)}}, {}));
    tools.append(S::tool(QStringLiteral("start_text_logging"),
                         QStringLiteral("OCR the remote display for a fixed duration and return the unique text lines "
                                        "observed."),
                         {{QStringLiteral("duration"), S::numberSchema(duration, 30)},
                          {QStringLiteral("apply_capture_area"), S::booleanSchema(captureArea, true)}},
                         {QStringLiteral("duration")}));
    tools.append(S::tool(QStringLiteral("start_text_stream"),
                         QStringLiteral("Begin a background OCR stream that continuously accumulates de-duplicated text "
                                        "from the remote display. Returns immediately; call poll_text_stream to receive "
                                        "newly-seen lines (e.g. to scan for keywords) and stop_text_stream when finished. "
                                        "Other tools (such as capture_frame) can be called while the stream runs."),
                         {{QStringLiteral("apply_capture_area"), S::booleanSchema(captureArea, true)}}, {}));
    tools.append(S::tool(QStringLiteral("poll_text_stream"),
                         QStringLiteral("Return text lines newly observed since the last poll on the active text stream "
                                        "(using the same de-duplication as start_text_logging). Returns immediately. "
                                        "Auto-stops if not polled for 90 seconds."),
                         none, {}));
    tools.append(S::tool(QStringLiteral("stop_text_stream"), QStringLiteral("Stop the active background text stream."),
                         none, {}));
    tools.append(S::tool(QStringLiteral("analyze_text"),
                         QStringLiteral("Run the on-device model over the current screen's OCR text and return the answer "
                                        "(extraction, classification, summary, Q&A). Requires a local model server on "
                                        "this computer; errors if unavailable."),
                         {{QStringLiteral("prompt"),
                           S::stringSchema(QStringLiteral("What to extract, classify, or answer about the screen text."))},
                          {QStringLiteral("apply_capture_area"), S::booleanSchema(captureArea, true)}},
                         {QStringLiteral("prompt")}));
    tools.append(S::tool(QStringLiteral("poll_triggers"),
                         QStringLiteral("Return local AI-watcher trigger events (configured in Vidmira Settings > "
                                        "Automation) that fired since the last poll. Each event has condition, reason, "
                                        "text, and firedAt."),
                         none, {}));
    tools.append(S::tool(QStringLiteral("start_video_capture"),
                         QStringLiteral("Record full-frame video for a fixed duration and return the saved movie file "
                                        "path."),
                         {{QStringLiteral("duration"), S::numberSchema(duration, 30)}}, {QStringLiteral("duration")}));
    tools.append(S::tool(QStringLiteral("wait_for_change"),
                         QStringLiteral("Wait until the remote display differs meaningfully from a previously captured "
                                        "frame, then return the new PNG."),
                         {{QStringLiteral("frame_id"),
                           S::stringSchema(QStringLiteral("Frame ID returned by capture_frame or wait_for_change."))},
                          {QStringLiteral("timeout"), S::numberSchema(QStringLiteral("Timeout in seconds, from 0.1 through 60."), 10)},
                          {QStringLiteral("minimum_difference"),
                           S::numberSchema(QStringLiteral("Fraction of sampled pixels that must change, from 0 through 1."), 0.015)}},
                         {QStringLiteral("frame_id")}));
    tools.append(S::tool(QStringLiteral("type_text"),
                         QStringLiteral("Type ASCII text on the remote target through Mirakey. Requires control access in "
                                        "Settings."),
                         {{QStringLiteral("text"), S::stringSchema(QStringLiteral("Text to type on the remote target."))}},
                         {QStringLiteral("text")}));
    tools.append(S::tool(QStringLiteral("press_key"),
                         QStringLiteral("Press and release a named key on the remote target, optionally with modifiers."),
                         {{QStringLiteral("key"),
                           S::stringSchema(QStringLiteral("Key name such as enter, escape, tab, delete, up, f1, or a "
                                                          "letter/digit."))},
                          {QStringLiteral("modifiers"),
                           stringArraySchema(QStringLiteral("Any of control, shift, option, or command."))}},
                         {QStringLiteral("key")}));
    tools.append(S::tool(QStringLiteral("move_pointer"),
                         QStringLiteral("Move the remote pointer by relative HID counts. Capture another frame to verify "
                                        "its new position."),
                         {{QStringLiteral("dx"), integerSchema(QStringLiteral("Horizontal relative movement."))},
                          {QStringLiteral("dy"), integerSchema(QStringLiteral("Vertical relative movement."))}},
                         {QStringLiteral("dx"), QStringLiteral("dy")}));
    tools.append(S::tool(QStringLiteral("scroll"), QStringLiteral("Scroll the remote target through Mirakey."),
                         {{QStringLiteral("amount"),
                           integerSchema(QStringLiteral("Signed wheel movement; positive and negative scroll opposite "
                                                        "directions."))}},
                         {QStringLiteral("amount")}));
    tools.append(S::tool(QStringLiteral("click"),
                         QStringLiteral("Click at the remote pointer's current position. Supply the latest frame ID to "
                                        "reject stale actions."),
                         {{QStringLiteral("button"), S::stringSchema(button, QStringLiteral("left"))},
                          {QStringLiteral("frame_id"),
                           S::stringSchema(QStringLiteral("Optional current frame ID for stale-frame validation."))}},
                         {}));
    tools.append(S::tool(QStringLiteral("click_at"),
                         QStringLiteral("Best-effort click at a captured pixel. Mirakey is relative HID, so target "
                                        "pointer acceleration can require a follow-up screenshot and correction."),
                         {{QStringLiteral("x"), integerSchema(QStringLiteral("Horizontal pixel in the referenced frame."))},
                          {QStringLiteral("y"), integerSchema(QStringLiteral("Vertical pixel in the referenced frame."))},
                          {QStringLiteral("frame_id"),
                           S::stringSchema(QStringLiteral("Current frame ID; the click is rejected if the display "
                                                          "changed."))},
                          {QStringLiteral("button"), S::stringSchema(button, QStringLiteral("left"))}},
                         {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("frame_id")}));
    tools.append(S::tool(QStringLiteral("release_all_inputs"),
                         QStringLiteral("Emergency release of all Mirakey keyboard and mouse state. This safety action is "
                                        "always allowed."),
                         none, {}));
    return tools;
}

} // namespace

const QJsonArray& MCPServer::tools()
{
    static const QJsonArray list = buildTools();
    return list;
}

} // namespace vidmira::mcp
