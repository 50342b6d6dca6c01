// The whole application with and without a session bus: it runs and quits cleanly either
// way, offering its desktop actions where there is a bus and never launching one where
// there is none.
#include "tests/automation/TestbedOnBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>

#include <gtest/gtest.h>

using vidmira::tests::OwnBusDaemon;
using vidmira::tests::startTestbedOnBus;
using vidmira::tests::TestbedProcess;
using vidmira::tests::waitForProcessWork;

namespace {

// A window with a picture: the accessibility bridge asks for the bus once windows show.
constexpr char scenario[] = R"({"devices": [{"uniqueID": "sim-1", "localizedName": "Test Capture",
  "formats": [{"width": 640, "height": 360, "fourcc": "YUYV", "rates": [30]}], "frames": {"pattern": "bars"}}]})";

void expectCleanQuit(TestbedProcess& app)
{
    ASSERT_NO_FATAL_FAILURE(app.terminate());
    EXPECT_EQ(app.sanitizerReport(), QString());
}

} // namespace

TEST(ApplicationSessionBusTest, WithoutASessionBusItLaunchesNoneAndQuitsCleanly)
{
    TestbedProcess app;
    app.keepErrors = true;
    // No address, and the test bed's own runtime folder holds no bus socket.
    app.adjustEnvironment = [](QProcessEnvironment& environment) { environment.remove("DBUS_SESSION_BUS_ADDRESS"); };
    ASSERT_NO_FATAL_FAILURE(app.start(scenario));
    EXPECT_TRUE(app.waitForLogLine("Desktop automation actions are not offered: no session bus.\n"));
    EXPECT_TRUE(app.waitForLogLine("Borderless window launched and shown."));
    EXPECT_FALSE(app.call("status").contains("error"));
    expectCleanQuit(app);
}

TEST(ApplicationSessionBusTest, OnASessionBusItOffersItsActionsThereAndQuitsCleanly)
{
    OwnBusDaemon bus;
    ASSERT_NO_FATAL_FAILURE(bus.start());
    TestbedProcess app;
    ASSERT_NO_FATAL_FAILURE(startTestbedOnBus(app, bus, scenario));
    EXPECT_TRUE(app.waitForLogLine("Borderless window launched and shown."));

    QDBusConnection client = bus.connect(QStringLiteral("session-bus-test"));
    ASSERT_TRUE(client.isConnected());
    const auto call = QDBusMessage::createMethodCall("app.vidmira.Vidmira", "/app/vidmira/Vidmira/Actions",
                                                     "app.vidmira.Vidmira.Actions", "GetStatus");
    QDBusPendingCall pending = client.asyncCall(call, 20000);
    ASSERT_TRUE(waitForProcessWork([&] { return pending.isFinished(); }, 30));
    EXPECT_EQ(pending.reply().type(), QDBusMessage::ReplyMessage) << pending.reply().errorMessage().toStdString();
    EXPECT_FALSE(app.errors().contains("Desktop automation actions are not offered"));
    expectCleanQuit(app);
}

// The program users run, on this machine's own devices (none here), quits as cleanly as the
// test bed does, with a bus and without one.
TEST(ApplicationSessionBusTest, TheProgramItselfQuitsCleanlyWithAndWithoutABus)
{
    for (const bool withBus : {false, true}) {
        SCOPED_TRACE(withBus ? "on a bus of its own" : "without a bus");
        OwnBusDaemon bus;
        TestbedProcess app;
        app.program = QStringLiteral(VIDMIRA_PROGRAM_PATH);
        app.keepErrors = true;
        if (withBus) {
            ASSERT_NO_FATAL_FAILURE(bus.start());
            app.adjustEnvironment = bus.namedInEnvironment();
        } else {
            app.adjustEnvironment = [](QProcessEnvironment& environment) {
                environment.remove("DBUS_SESSION_BUS_ADDRESS");
            };
        }
        ASSERT_NO_FATAL_FAILURE(app.start({}));
        EXPECT_FALSE(app.call("status").contains("error"));
        expectCleanQuit(app);
    }
}
