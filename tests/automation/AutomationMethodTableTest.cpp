#include "automation/AutomationMethodTable.h"
#include "automation/VidmiraAutomationError.h"
#include "tests/automation/TaskOutcome.h"
#include "tests/fakes/FakeAutomationOperations.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace vidmira;
using vidmira::tests::FakeAutomationOperations;
using vidmira::tests::TaskOutcome;

namespace {

struct Answer {
    QString call;  // the operation called, empty when none
    QString error; // the error reply's message, empty on success
    QJsonValue result;
};

Answer execute(FakeAutomationOperations& ops, const QString& method, const QByteArray& params)
{
    TaskOutcome<QJsonValue> outcome;
    auto running = vidmira::tests::recordOutcome(
        AutomationMethodTable::execute(ops, method, QJsonDocument::fromJson(params).object()), outcome);
    EXPECT_TRUE(outcome.finished);
    return {ops.calls.join(QLatin1Char(';')), outcome.error.value_or(QString()), outcome.value.value_or(QJsonValue())};
}

} // namespace

TEST(AutomationMethodTable, HasTheTwentyFourMethodsInOrder)
{
    EXPECT_EQ(AutomationMethodTable::methodNames(),
              QStringList({"status", "list_capture_devices", "diagnostics", "select_capture_mode", "list_mirakeys",
                           "connect_mirakey", "disconnect_mirakey", "capture_frame", "recognize_text",
                           "start_text_logging", "start_text_stream", "poll_text_stream", "stop_text_stream",
                           "analyze_text", "poll_triggers", "start_video_capture", "wait_for_change", "type_text",
                           "press_key", "move_pointer", "scroll", "click", "click_at", "release_all_inputs"}));
}

TEST(AutomationMethodTable, ReadsParametersAndCallsTheOperation)
{
    struct Case {
        const char* method;
        QByteArray params;
        QString call;
        QString error;
    };
    const std::vector<Case> cases = {
        {"status", "{}", "status()", ""},
        {"list_capture_devices", "{}", "listCaptureDevices()", ""},
        {"diagnostics", "{}", "diagnostics()", ""},
        {"select_capture_mode", R"({"device_id":"d","mode_id":"m"})", "selectCaptureMode(d,m)", ""},
        {"select_capture_mode", R"({"device_id":"d"})", "", "Missing string parameter: mode_id."},
        {"select_capture_mode", R"({"mode_id":"m","device_id":""})", "", "Missing string parameter: device_id."},
        {"list_mirakeys", "{}", "listMirakeys()", ""},
        {"connect_mirakey", R"({"dongle_id":" "})", "connectMirakey( )", ""},
        {"connect_mirakey", R"({"dongle_id":7})", "", "Missing string parameter: dongle_id."},
        {"disconnect_mirakey", "{}", "disconnectMirakey()", ""},
        {"capture_frame", "{}", "captureFrame(true,-,-)", ""},
        {"capture_frame", R"({"max_width":0,"max_height":-5})", "captureFrame(true,-,-)", ""},
        {"capture_frame", R"({"max_width":640.9,"max_height":true})", "captureFrame(true,640,1)", ""},
        {"capture_frame", R"({"apply_capture_area":"no"})", "captureFrame(true,-,-)", ""},
        {"capture_frame", R"({"apply_capture_area":0})", "captureFrame(false,-,-)", ""},
        {"capture_frame", R"({"apply_capture_area":false,"max_width":1e300})",
         "captureFrame(false,9223372036854775807,-)", ""},
        {"recognize_text", R"({"apply_capture_area":0.5})", "recognizeText(true)", ""},
        {"start_text_logging", R"({"duration":2.5})", "startTextLogging(2.5,true)", ""},
        {"start_text_logging", R"({"duration":true,"apply_capture_area":false})", "startTextLogging(1,false)", ""},
        {"start_text_logging", R"({"duration":"5"})", "", "Missing number parameter: duration."},
        {"start_text_stream", "{}", "startTextStream(true)", ""},
        {"poll_text_stream", "{}", "pollTextStream()", ""},
        {"analyze_text", R"({"prompt":"what?"})", "analyzeText(what?,true)", ""},
        {"analyze_text", "{}", "", "Missing string parameter: prompt."},
        {"poll_triggers", "{}", "pollTriggers()", ""},
        {"start_video_capture", R"({"duration":-1})", "startVideoCapture(-1)", ""},
        {"start_video_capture", "{}", "", "Missing number parameter: duration."},
        {"wait_for_change", R"({"frame_id":"f"})", "waitForFrameChange(f,10,0.015)", ""},
        {"wait_for_change", R"({"frame_id":"f","timeout":false,"minimum_difference":"x"})",
         "waitForFrameChange(f,0,0.015)", ""},
        {"wait_for_change", R"({"timeout":3})", "", "Missing string parameter: frame_id."},
        {"type_text", R"({"text":""})", "", "Missing string parameter: text."},
        {"type_text", R"({"text":"hi"})", "typeText(hi)", ""},
        {"press_key", R"({"key":"a","modifiers":"shift"})", "pressKey(a,[])", ""},
        {"press_key", R"({"key":"a","modifiers":["shift",1]})", "pressKey(a,[])", ""},
        {"press_key", R"({"key":"a","modifiers":["Shift","cmd"]})", "pressKey(a,[Shift cmd])", ""},
        {"move_pointer", R"({"dx":3.7,"dy":-2.2})", "movePointer(3,-2)", ""},
        {"move_pointer", R"({"dx":true,"dy":false})", "movePointer(1,0)", ""},
        {"move_pointer", R"({"dx":1})", "", "Missing integer parameter: dy."},
        {"scroll", R"({"amount":-1e300})", "scroll(-9223372036854775808)", ""},
        {"scroll", R"({"amount":null})", "", "Missing integer parameter: amount."},
        {"click", "{}", "clickCurrentPointer(left,-)", ""},
        {"click", R"({"frame_id":42,"button":3})", "clickCurrentPointer(left,-)", ""},
        {"click", R"({"frame_id":"","button":""})", "clickCurrentPointer(,\"\")", ""},
        {"click_at", R"({"x":1,"y":2,"frame_id":"f"})", "clickCapturedPixel(1,2,f,left)", ""},
        {"click_at", R"({"x":1,"y":2})", "", "Missing string parameter: frame_id."},
        {"click_at", R"({"frame_id":"f"})", "", "Missing integer parameter: x."},
        {"STATUS", "{}", "", "Unknown automation method: STATUS."},
        {"", "{}", "", "Unknown automation method: ."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.params.toStdString());
        FakeAutomationOperations ops;
        const Answer answer = execute(ops, QString::fromLatin1(c.method), c.params);
        EXPECT_EQ(answer.call, c.call);
        EXPECT_EQ(answer.error, c.error);
    }
}

TEST(AutomationMethodTable, PassesOperationErrorsOnAsTheirDescription)
{
    FakeAutomationOperations ops;
    ops.fail = [] { throw VidmiraAutomationError::unsupportedKey(QStringLiteral("\"F13\"")); };
    EXPECT_EQ(execute(ops, "press_key", R"({"key":"F13"})").error, "Unsupported key name: \"F13\".");
}

TEST(AutomationMethodTable, AnswersStopTextStreamAndReleaseItself)
{
    struct Case {
        const char* method;
        bool readAccess;
        bool streaming;
        QString call;
        QString error;
        QString message;
    };
    const std::vector<Case> cases = {
        {"stop_text_stream", true, false, "stopTextStreamInternal()", "", "No text stream was running."},
        {"stop_text_stream", true, true, "stopTextStreamInternal()", "", "Text stream stopped."},
        {"stop_text_stream", false, true, "", "Automation read access is disabled in Vidmira Settings.", ""},
        {"release_all_inputs", false, false, "releaseAllInputs()", "",
         "Released all Mirakey keys and mouse buttons."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        FakeAutomationOperations ops;
        ops.readAccess = c.readAccess;
        ops.streamActive = c.streaming;
        const Answer answer = execute(ops, QString::fromLatin1(c.method), "{}");
        EXPECT_EQ(answer.call, c.call);
        EXPECT_EQ(answer.error, c.error);
        if (c.error.isEmpty()) {
            EXPECT_EQ(answer.result.toObject(), (QJsonObject{{"success", true}, {"message", c.message}}));
        }
    }
}

TEST(AutomationMethodTable, BuildsTheFrameObject)
{
    FakeAutomationOperations ops;
    ops.frame = AutomationFrame{QString(64, QLatin1Char('a')),
                                QDateTime(QDate(2026, 12, 19), QTime(5, 6, 7, 890), Qt::UTC),
                                640, 360, 1920, 1080, 10, 20, QByteArray("\x89PNG\r\n", 6), std::nullopt};
    const QJsonObject frame = execute(ops, "capture_frame", "{}").result.toObject();
    EXPECT_EQ(frame, (QJsonObject{{"id", QString(64, QLatin1Char('a'))},
                                  {"captured_at", "2026-12-19T05:06:07Z"},
                                  {"width", 640},
                                  {"height", 360},
                                  {"source_width", 1920},
                                  {"source_height", 1080},
                                  {"crop_x", 10},
                                  {"crop_y", 20},
                                  {"png_base64", "iVBORw0K"},
                                  {"color_metadata", QJsonValue::Null}}));
    ops.frame.colorMetadata = QStringLiteral("BT.709");
    ops.calls.clear();
    EXPECT_EQ(execute(ops, "wait_for_change", R"({"frame_id":"f"})").result.toObject().value("color_metadata"),
              "BT.709");
}
