#include "automation/AutomationRecords.h"
#include "automation/VidmiraAutomationError.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace vidmira;

namespace {

QStringList keysOf(const QJsonObject& object)
{
    return object.keys();
}

QJsonObject parsed(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

TEST(AutomationRecords, StatusWithoutDeviceLeavesTheOptionalKeysOut)
{
    AutomationStatus status;
    status.appVersion = "0.1.0";
    status.cameraPermission = "authorized";
    status.microphonePermission = "authorized";
    status.colorMode = "Automatic";
    status.readAccessEnabled = true;
    EXPECT_EQ(keysOf(encodeRecord(status)),
              QStringList({"appVersion", "audioEnabled", "cameraPermission", "colorMode", "controlAccessEnabled",
                           "microphonePermission", "mirakeyReady", "modeMismatch", "readAccessEnabled",
                           "recording"}));

    status.videoDeviceID = "sim-1";
    status.videoDeviceName = "Test Capture";
    status.videoModeID = "1920x1080-60.000-1297106247";
    status.sourceWidth = 1920;
    status.sourceHeight = 1080;
    status.sourceFPS = 59.94;
    status.actualCaptureMode = "1920 × 1080 @ 59.94 FPS • MJPG";
    status.colorMetadata = "ITU-R BT.709 • ITU-R BT.709 • ITU-R BT.709 • Video";
    status.audioDeviceName = "Test Capture Audio";
    status.mirakeyName = "Desk";
    const QJsonObject full = encodeRecord(status);
    EXPECT_EQ(full.size(), 20);
    EXPECT_EQ(full.value("sourceWidth"), 1920);
    EXPECT_EQ(full.value("sourceFPS"), 59.94);
    EXPECT_EQ(full.value("videoModeID"), "1920x1080-60.000-1297106247");
}

TEST(AutomationRecords, EncodeWithTheirFieldNames)
{
    const AutomationCaptureDevice device{
        "sim-1", "Test Capture", "Test", "1234:5678",
        {AutomationCaptureMode{"1280x720-30.000-1498831189", 1280, 720, 30, "YUYV", {"Automatic"}}}};
    EXPECT_EQ(encodeRecord(device), parsed(R"({"id":"sim-1","name":"Test Capture","manufacturer":"Test",
        "model":"1234:5678","modes":[{"id":"1280x720-30.000-1498831189","width":1280,"height":720,
        "framesPerSecond":30,"pixelFormat":"YUYV","supportedColorModes":["Automatic"]}]})"));
    EXPECT_EQ(encodeRecord(AutomationMirakey{"8F0C2C1E-6B0A-4C1D-9E2F-0123456789AB", "Desk", "connected", true}),
              parsed(R"({"id":"8F0C2C1E-6B0A-4C1D-9E2F-0123456789AB","name":"Desk","state":"connected",
                         "selected":true})"));
    EXPECT_EQ(encodeRecord(AutomationDiagnostics{{"m"}, {"l"}, "running=false", std::nullopt}),
              parsed(R"({"metrics":["m"],"recentLogLines":["l"],"captureSession":"running=false"})"));
    EXPECT_EQ(encodeRecord(AutomationRecordingResult{true, "/home/u/Downloads/a.mp4", 2.5, "ok"}),
              parsed(R"({"success":true,"filePath":"/home/u/Downloads/a.mp4","durationSeconds":2.5,"message":"ok"})"));
    EXPECT_EQ(encodeRecord(AutomationTextLogResult{"a\nb", 2, 10}),
              parsed(R"({"text":"a\nb","lineCount":2,"durationSeconds":10})"));
    EXPECT_EQ(encodeRecord(AutomationTextStreamResult{true, "x", 1, 4}),
              parsed(R"({"active":true,"newText":"x","newLineCount":1,"totalLineCount":4})"));
    EXPECT_EQ(encodeRecord(AutomationTextResult{"f", "t"}), parsed(R"({"frameID":"f","text":"t"})"));
    EXPECT_EQ(encodeRecord(AutomationTriggerEvent{"c", "r", "t",
                                                  QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 600), Qt::UTC)}),
              parsed(R"({"condition":"c","reason":"r","text":"t","firedAt":"2026-01-02T03:04:05Z"})"));
}

TEST(AutomationRecords, DecodeRequiredAndOptionalFields)
{
    EXPECT_THROW(decodeRecord<AutomationActionResult>(parsed(R"({"success":true})")), RecordDecodingError);
    EXPECT_THROW(decodeRecord<AutomationActionResult>(parsed(R"({"success":1,"message":"m"})")), RecordDecodingError);
    const auto action = decodeRecord<AutomationActionResult>(parsed(R"({"success":true,"message":"m","x":1})"));
    EXPECT_TRUE(action.success);
    EXPECT_EQ(action.message, "m");

    const QByteArray statusJson = R"({"appVersion":"1","cameraPermission":"authorized",
        "microphonePermission":"authorized","modeMismatch":false,"colorMode":"Automatic","audioEnabled":false,
        "recording":false,"mirakeyReady":false,"readAccessEnabled":true,"controlAccessEnabled":false,
        "videoModeID":null,"sourceWidth":1920})";
    const auto status = decodeRecord<AutomationStatus>(parsed(statusJson));
    EXPECT_FALSE(status.mirakeyName);
    EXPECT_FALSE(status.videoModeID);
    EXPECT_EQ(status.sourceWidth, 1920);
    EXPECT_EQ(encodeRecord(status), [&] {
        auto expected = parsed(statusJson);
        expected.remove("videoModeID");
        return expected;
    }());

    EXPECT_THROW(decodeRecord<AutomationCaptureMode>(parsed(R"({"id":"m","width":1.5,"height":1,
        "framesPerSecond":1,"pixelFormat":"p","supportedColorModes":[]})")), RecordDecodingError);
    EXPECT_THROW(decodeRecord<AutomationCaptureMode>(parsed(R"({"id":"m","width":4294967296,"height":1,
        "framesPerSecond":1,"pixelFormat":"p","supportedColorModes":[]})")), RecordDecodingError);
    const auto device = decodeRecord<AutomationCaptureDevice>(
        parsed(R"({"id":"d","name":"n","manufacturer":"m","model":"x","modes":[{"id":"m","width":2,"height":1,
                   "framesPerSecond":1,"pixelFormat":"p","supportedColorModes":["Automatic"]}]})"));
    ASSERT_EQ(device.modes.size(), 1u);
    EXPECT_EQ(device.modes[0].width, 2);
}

TEST(VidmiraAutomationError, Descriptions)
{
    using E = VidmiraAutomationError;
    const std::vector<std::pair<E, QString>> cases = {
        {E::unsupportedKey(" Hyper \"x\""), "Unsupported key name:  Hyper \"x\"."},
        {E::operationFailed("Video recording is already active."), "Video recording is already active."},
        {E::readAccessDisabled(), "Automation read access is disabled in Vidmira Settings."},
        {E::controlAccessDisabled(), "Mirakey automation control is disabled in Vidmira Settings."},
        {E::mirakeyUnavailable(), "Mirakey is not connected and ready."},
        {E::noFrame(), "No capture frame is available."},
        {E::frameNotKnown(),
         "The referenced frame is no longer in Vidmira's recent frame cache. Capture a new frame first."},
        {E::staleFrame(), "The remote display changed after the referenced frame was captured. Capture a new frame "
                          "before clicking."},
        {E::invalidCoordinate(), "The requested point is outside the referenced frame."},
        {E::deviceNotFound(), "The requested capture device is not available."},
        {E::modeNotFound(), "The requested capture mode is not available on that device."},
    };
    for (const auto& [error, text] : cases) {
        EXPECT_EQ(error.description(), text);
        EXPECT_EQ(QString::fromUtf8(error.what()), text);
    }
}
