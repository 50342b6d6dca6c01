// SIGTERM while requests are under way: the whole application still ends within 15 s with
// status 0 and no sanitizer report, each request's coroutine ended and what it held
// released, each client answered or closed.
#include "tests/automation/TestbedOnBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

using vidmira::tests::OwnBusDaemon;
using vidmira::tests::SocketClient;
using vidmira::tests::startTestbedOnBus;
using vidmira::tests::TestbedProcess;
using vidmira::tests::waitForProcessWork;

namespace {

constexpr char dongleID[] = "8F0C2C1E-6B0A-4C1D-9E2F-0123456789AB";

constexpr char stillScreen[] = R"({"settings": {"automationControlEnabled": true},
  "devices": [{"uniqueID": "sim-text", "localizedName": "Text Capture",
    "formats": [{"width": 1280, "height": 720, "fourcc": "YUYV", "rates": [30]}],
    "frames": {"text": ["TERMINATION TEST", "Line 2"]}}],
  "dongles": [{"identifier": "8F0C2C1E-6B0A-4C1D-9E2F-0123456789AB", "name": "Mirakey 1A2B", "pairing": "accept"}]})";

// No device: a frame is waited for until the first-frame limit.
constexpr char noDevice[] = "{}";

struct InFlight {
    const char* name;
    const char* scenario;
    // Run before the request: what it needs in place. Returns the request's params.
    QJsonObject (*prepare)(TestbedProcess& app);
    const char* method;
    // The log line that shows the request under way.
    const char* underWay;
};

void PrintTo(const InFlight& request, std::ostream* out)
{
    *out << request.name;
}

QJsonObject nothing(TestbedProcess&)
{
    return {};
}

QJsonObject sixtySeconds(TestbedProcess&)
{
    return {{"duration", 60}};
}

QJsonObject longTextOnAReadyDongle(TestbedProcess& app)
{
    EXPECT_FALSE(app.call("connect_mirakey", {{"dongle_id", dongleID}}).contains("error"));
    EXPECT_TRUE(waitForProcessWork([&] { return app.call("status").value("mirakeyReady").toBool(); }, 30));
    // Typed at the dongle's pace, far longer than the test waits.
    return {{"text", QString(3000, u'a')}};
}

QJsonObject aStillFramesIdentifier(TestbedProcess& app)
{
    const QJsonObject frame = app.call("capture_frame", {{"max_width", 320}});
    EXPECT_FALSE(frame.contains("error")) << QJsonDocument(frame).toJson().toStdString();
    return {{"frame_id", frame.value("id")}, {"timeout", 60}};
}

const InFlight requests[] = {
    {"CaptureFrameWaitingForAFrame", noDevice, nothing, "capture_frame", "Automation: Capturing frame"},
    {"StartTextLogging", stillScreen, sixtySeconds, "start_text_logging", "Automation: Logging text for"},
    {"TypeText", stillScreen, longTextOnAReadyDongle, "type_text", "Automation: Typing on target"},
    {"WaitForChange", stillScreen, aStillFramesIdentifier, "wait_for_change", "Automation: Waiting for display change"},
};

class ApplicationTerminationTest : public ::testing::TestWithParam<InFlight> {
protected:
    void SetUp() override { app.keepErrors = true; }

    void terminateCleanly()
    {
        ASSERT_NO_FATAL_FAILURE(app.terminate());
        EXPECT_EQ(app.sanitizerReport(), QString());
    }

    TestbedProcess app;
};

} // namespace

TEST_P(ApplicationTerminationTest, SigtermDuringTheRequestEndsCleanlyAndClosesItsClient)
{
    const InFlight& request = GetParam();
    ASSERT_NO_FATAL_FAILURE(app.start(request.scenario));
    const QJsonObject params = request.prepare(app);
    ASSERT_FALSE(HasFailure());

    const QJsonObject file = app.connectionFile();
    SocketClient client(file.value("socket_path").toString().toStdString());
    const QJsonObject line{{"id", "in-flight"}, {"token", file.value("token")}, {"method", request.method},
                           {"params", params}};
    client.send(QJsonDocument(line).toJson(QJsonDocument::Compact) + "\n");
    ASSERT_TRUE(app.waitForLogLine(request.underWay)) << app.errors().right(2000).toStdString();

    ASSERT_NO_FATAL_FAILURE(terminateCleanly());
    EXPECT_TRUE(client.closedWithoutReply());
}

INSTANTIATE_TEST_SUITE_P(Requests, ApplicationTerminationTest, ::testing::ValuesIn(requests),
                         [](const ::testing::TestParamInfo<InFlight>& param) { return std::string(param.param.name); });

TEST(ApplicationTerminationBusTest, SigtermDuringFiftySessionBusCallsEndsCleanly)
{
    OwnBusDaemon bus;
    ASSERT_NO_FATAL_FAILURE(bus.start());
    TestbedProcess app;
    ASSERT_NO_FATAL_FAILURE(startTestbedOnBus(app, bus, stillScreen));

    QDBusConnection client = bus.connect(QStringLiteral("termination-test"));
    ASSERT_TRUE(client.isConnected());
    const auto call = [&client](const QString& method, const QVariantList& arguments = {}) {
        auto message = QDBusMessage::createMethodCall("app.vidmira.Vidmira", "/app/vidmira/Vidmira/Actions",
                                                      "app.vidmira.Vidmira.Actions", method);
        message.setArguments(arguments);
        return client.asyncCall(message, 60000);
    };
    std::vector<QDBusPendingCall> pending;
    for (int i = 0; i < 50; ++i) {
        switch (i % 5) {
        case 0:
            pending.push_back(call("StartTextLogging", {60.0, true}));
            break;
        case 1:
            pending.push_back(call("CaptureImage", {true, 0, 0}));
            break;
        case 2:
            pending.push_back(call("CaptureText"));
            break;
        case 3:
            pending.push_back(call("StartVideoCapture", {60.0}));
            break;
        default:
            pending.push_back(call("GetStatus"));
            break;
        }
    }
    ASSERT_TRUE(app.waitForLogLine("Automation: Logging text for")) << app.errors().right(2000).toStdString();

    ASSERT_NO_FATAL_FAILURE(app.terminate());
    EXPECT_EQ(app.sanitizerReport(), QString());
    // Every caller learns the call's end: an answer, or the bus saying the application left.
    EXPECT_TRUE(waitForProcessWork(
        [&] { return std::all_of(pending.begin(), pending.end(), [](const auto& p) { return p.isFinished(); }); }, 30));
}
