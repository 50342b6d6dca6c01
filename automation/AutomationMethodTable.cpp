#include "automation/AutomationMethodTable.h"

#include "automation/IPCError.h"
#include "automation/ParameterReaders.h"
#include "automation/VidmiraAutomationError.h"

#include <QJsonArray>

#include <array>

namespace vidmira {

namespace {

using platform::MainTask;
namespace p = parameters;

template <typename Record>
QJsonValue encoded(const Record& record)
{
    return encodeRecord(record);
}

template <typename Record>
QJsonValue encoded(const std::vector<Record>& records)
{
    QJsonArray array;
    for (const auto& record : records)
        array.append(encodeRecord(record));
    return array;
}

QString area()
{
    return QStringLiteral("apply_capture_area");
}

MainTask<QJsonValue> status(AutomationOperations& ops, QJsonObject)
{
    co_return encoded(co_await ops.status());
}

MainTask<QJsonValue> listCaptureDevices(AutomationOperations& ops, QJsonObject)
{
    co_return encoded(co_await ops.listCaptureDevices());
}

MainTask<QJsonValue> diagnostics(AutomationOperations& ops, QJsonObject)
{
    co_return encoded(co_await ops.diagnostics());
}

MainTask<QJsonValue> selectCaptureMode(AutomationOperations& ops, QJsonObject params)
{
    const QString device = p::string(QStringLiteral("device_id"), params);
    const QString mode = p::string(QStringLiteral("mode_id"), params);
    co_return encoded(co_await ops.selectCaptureMode(device, mode));
}

MainTask<QJsonValue> listMirakeys(AutomationOperations& ops, QJsonObject)
{
    co_return encoded(ops.listMirakeys());
}

MainTask<QJsonValue> connectMirakey(AutomationOperations& ops, QJsonObject params)
{
    const QString dongle = p::string(QStringLiteral("dongle_id"), params);
    co_return encoded(ops.connectMirakey(dongle));
}

MainTask<QJsonValue> disconnectMirakey(AutomationOperations& ops, QJsonObject)
{
    co_return encoded(ops.disconnectMirakey());
}

MainTask<QJsonValue> captureFrame(AutomationOperations& ops, QJsonObject params)
{
    const bool apply = p::boolean(area(), params, true);
    const auto maxWidth = p::optionalPositiveInteger(QStringLiteral("max_width"), params);
    const auto maxHeight = p::optionalPositiveInteger(QStringLiteral("max_height"), params);
    co_return AutomationMethodTable::frameObject(co_await ops.captureFrame(apply, maxWidth, maxHeight));
}

MainTask<QJsonValue> recognizeText(AutomationOperations& ops, QJsonObject params)
{
    const bool apply = p::boolean(area(), params, true);
    co_return encoded(co_await ops.recognizeText(apply));
}

MainTask<QJsonValue> startTextLogging(AutomationOperations& ops, QJsonObject params)
{
    const double duration = p::requiredDouble(QStringLiteral("duration"), params);
    const bool apply = p::boolean(area(), params, true);
    co_return encoded(co_await ops.startTextLogging(duration, apply));
}

MainTask<QJsonValue> startTextStream(AutomationOperations& ops, QJsonObject params)
{
    const bool apply = p::boolean(area(), params, true);
    co_return encoded(co_await ops.startTextStream(apply));
}

MainTask<QJsonValue> pollTextStream(AutomationOperations& ops, QJsonObject)
{
    co_return encoded(ops.pollTextStream());
}

MainTask<QJsonValue> stopTextStream(AutomationOperations& ops, QJsonObject)
{
    if (!ops.readAccessEnabled())
        throw VidmiraAutomationError::readAccessDisabled();
    const bool wasRunning = ops.textStreamActive();
    ops.stopTextStreamInternal();
    co_return encoded(AutomationActionResult{
        true, wasRunning ? QStringLiteral("Text stream stopped.") : QStringLiteral("No text stream was running.")});
}

MainTask<QJsonValue> analyzeText(AutomationOperations& ops, QJsonObject params)
{
    const QString prompt = p::string(QStringLiteral("prompt"), params);
    const bool apply = p::boolean(area(), params, true);
    co_return encoded(co_await ops.analyzeText(prompt, apply));
}

MainTask<QJsonValue> pollTriggers(AutomationOperations& ops, QJsonObject)
{
    co_return encoded(ops.pollTriggers());
}

MainTask<QJsonValue> startVideoCapture(AutomationOperations& ops, QJsonObject params)
{
    const double duration = p::requiredDouble(QStringLiteral("duration"), params);
    co_return encoded(co_await ops.startVideoCapture(duration));
}

MainTask<QJsonValue> waitForChange(AutomationOperations& ops, QJsonObject params)
{
    const QString frame = p::string(QStringLiteral("frame_id"), params);
    const double timeout = p::number(QStringLiteral("timeout"), params, 10);
    const double minimumDifference = p::number(QStringLiteral("minimum_difference"), params, 0.015);
    co_return AutomationMethodTable::frameObject(co_await ops.waitForFrameChange(frame, timeout, minimumDifference));
}

MainTask<QJsonValue> typeText(AutomationOperations& ops, QJsonObject params)
{
    const QString text = p::string(QStringLiteral("text"), params);
    co_return encoded(co_await ops.typeText(text));
}

MainTask<QJsonValue> pressKey(AutomationOperations& ops, QJsonObject params)
{
    const QString key = p::string(QStringLiteral("key"), params);
    const QStringList modifiers = p::stringArrayOrEmpty(QStringLiteral("modifiers"), params);
    co_return encoded(ops.pressKey(key, modifiers));
}

MainTask<QJsonValue> movePointer(AutomationOperations& ops, QJsonObject params)
{
    const auto dx = p::integer(QStringLiteral("dx"), params);
    const auto dy = p::integer(QStringLiteral("dy"), params);
    co_return encoded(ops.movePointer(dx, dy));
}

MainTask<QJsonValue> scroll(AutomationOperations& ops, QJsonObject params)
{
    const auto amount = p::integer(QStringLiteral("amount"), params);
    co_return encoded(ops.scroll(amount));
}

QString left()
{
    return QStringLiteral("left");
}

MainTask<QJsonValue> click(AutomationOperations& ops, QJsonObject params)
{
    const QString button = p::stringOr(QStringLiteral("button"), params, left());
    const auto frame = p::optionalString(QStringLiteral("frame_id"), params);
    co_return encoded(co_await ops.clickCurrentPointer(button, frame));
}

MainTask<QJsonValue> clickAt(AutomationOperations& ops, QJsonObject params)
{
    const auto x = p::integer(QStringLiteral("x"), params);
    const auto y = p::integer(QStringLiteral("y"), params);
    const QString frame = p::string(QStringLiteral("frame_id"), params);
    const QString button = p::stringOr(QStringLiteral("button"), params, left());
    co_return encoded(co_await ops.clickCapturedPixel(x, y, frame, button));
}

MainTask<QJsonValue> releaseAllInputs(AutomationOperations& ops, QJsonObject)
{
    ops.releaseAllInputs();
    co_return encoded(AutomationActionResult{true, QStringLiteral("Released all Mirakey keys and mouse buttons.")});
}

using Handler = MainTask<QJsonValue> (*)(AutomationOperations&, QJsonObject);

struct Method {
    const char* name;
    Handler handler;
};

constexpr std::array<Method, 24> methods = {{
    {"status", status},
    {"list_capture_devices", listCaptureDevices},
    {"diagnostics", diagnostics},
    {"select_capture_mode", selectCaptureMode},
    {"list_mirakeys", listMirakeys},
    {"connect_mirakey", connectMirakey},
    {"disconnect_mirakey", disconnectMirakey},
    {"capture_frame", captureFrame},
    {"recognize_text", recognizeText},
    {"start_text_logging", startTextLogging},
    {"start_text_stream", startTextStream},
    {"poll_text_stream", pollTextStream},
    {"stop_text_stream", stopTextStream},
    {"analyze_text", analyzeText},
    {"poll_triggers", pollTriggers},
    {"start_video_capture", startVideoCapture},
    {"wait_for_change", waitForChange},
    {"type_text", typeText},
    {"press_key", pressKey},
    {"move_pointer", movePointer},
    {"scroll", scroll},
    {"click", click},
    {"click_at", clickAt},
    {"release_all_inputs", releaseAllInputs},
}};

} // namespace

QStringList AutomationMethodTable::methodNames()
{
    QStringList names;
    for (const auto& method : methods)
        names.append(QString::fromLatin1(method.name));
    return names;
}

platform::MainTask<QJsonValue> AutomationMethodTable::execute(AutomationOperations& operations, QString method,
                                                              QJsonObject params)
{
    for (const auto& entry : methods) {
        if (method == QLatin1String(entry.name))
            co_return co_await entry.handler(operations, std::move(params));
    }
    throw IPCError::invalidRequest(QStringLiteral("Unknown automation method: ") + method + QStringLiteral("."));
}

QJsonObject AutomationMethodTable::frameObject(const AutomationFrame& frame)
{
    return QJsonObject{
        {QStringLiteral("id"), frame.id},
        {QStringLiteral("captured_at"), internetDateTime(frame.capturedAt)},
        {QStringLiteral("width"), qint64(frame.width)},
        {QStringLiteral("height"), qint64(frame.height)},
        {QStringLiteral("source_width"), qint64(frame.sourceWidth)},
        {QStringLiteral("source_height"), qint64(frame.sourceHeight)},
        {QStringLiteral("crop_x"), qint64(frame.cropX)},
        {QStringLiteral("crop_y"), qint64(frame.cropY)},
        {QStringLiteral("png_base64"), QString::fromLatin1(frame.pngData.toBase64())},
        {QStringLiteral("color_metadata"),
         frame.colorMetadata ? QJsonValue(*frame.colorMetadata) : QJsonValue(QJsonValue::Null)},
    };
}

} // namespace vidmira
