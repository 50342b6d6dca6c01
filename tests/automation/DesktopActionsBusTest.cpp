#include "foundation/AppPreferences.h"
#include "foundation/Console.h"
#include "foundation/Metrics.h"
#include "automation/VidmiraAutomationService.h"
#include "automation/actions/DesktopActionsBus.h"
#include "platform/time/VirtualClock.h"
#include "tests/fakes/FakeAutomationCaptureEngine.h"
#include "tests/fakes/FakeAutomationDongleControl.h"
#include "tests/fakes/FakeAutomationOperations.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

using namespace vidmira;

namespace {

const QString readOff = "Automation read access is disabled in Vidmira Settings.";
const QString released = "Released all Mirakey keys and mouse buttons.";

// The test's own session bus: a bus daemon of its own, so nothing reaches the user's.
class DesktopActionsBusTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        daemon = new QProcess;
        daemon->start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--print-address=1"});
        ASSERT_TRUE(daemon->waitForStarted(10000));
        QByteArray line;
        const QDeadlineTimer deadline(10000);
        while (!line.contains('\n') && !deadline.hasExpired() && daemon->waitForReadyRead(int(deadline.remainingTime())))
            line += daemon->readAllStandardOutput();
        address = QString::fromUtf8(line).trimmed();
        ASSERT_FALSE(address.isEmpty()) << daemon->readAllStandardError().toStdString();
    }
    static void TearDownTestSuite()
    {
        QDBusConnection::disconnectFromBus("actions-test-server");
        QDBusConnection::disconnectFromBus("actions-test-client");
        QDBusConnection::disconnectFromBus("actions-test-rival");
        daemon->terminate();
        daemon->waitForFinished(10000);
        delete daemon;
        daemon = nullptr;
    }

    void SetUp() override
    {
        AppPreferences::installSharedForTesting(makeMemoryPreferencesStore());
        Console::resetForTesting();
        Metrics::resetForTesting();
    }
    void TearDown() override
    {
        bus.reset();
        service.reset();
        AppPreferences::installSharedForTesting(makeMemoryPreferencesStore());
    }

    QDBusConnection connection(const QString& name) { return QDBusConnection::connectToBus(address, name); }

    void offer(AutomationOperations& operations)
    {
        bus = std::make_unique<DesktopActionsBus>(operations, connection("actions-test-server"), names);
        ASSERT_TRUE(bus->offer());
    }

    // Calls one method from another connection and waits, in bounded real time, for the
    // answer while the main thread and virtual time move on.
    QDBusMessage callAction(const QString& method, const QVariantList& arguments = {},
                            const QString& interface = QString())
    {
        auto call = QDBusMessage::createMethodCall(names.service, names.path,
                                                   interface.isEmpty() ? names.interface : interface, method);
        call.setArguments(arguments);
        QDBusPendingCall pending = connection("actions-test-client").asyncCall(call, 10000);
        const QDeadlineTimer deadline(15000);
        while (!pending.isFinished() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            clock.advance(0.05);
            platform::VirtualClock::drainMainThread();
        }
        EXPECT_TRUE(pending.isFinished()) << method.toStdString();
        return pending.reply();
    }
    static QString errorOf(const QDBusMessage& reply)
    {
        return reply.type() == QDBusMessage::ErrorMessage ? reply.errorName() + ": " + reply.errorMessage()
                                                          : QStringLiteral("<answered>");
    }

    static inline QProcess* daemon = nullptr;
    static inline QString address;
    const DesktopActionBusNames names = desktopActionBusNames("app.vidmira.Vidmira");
    platform::VirtualClock clock;
    platform::ScopedClock installed{clock};
    std::unique_ptr<VidmiraAutomationService> service;
    std::unique_ptr<DesktopActionsBus> bus;
};

} // namespace

TEST_F(DesktopActionsBusTest, EveryActionIsAMethodWithNamedArguments)
{
    tests::FakeAutomationOperations operations;
    offer(operations);
    const QDBusMessage reply =
        callAction("Introspect", {}, QStringLiteral("org.freedesktop.DBus.Introspectable"));
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << errorOf(reply).toStdString();
    const QString xml = reply.arguments().value(0).toString();
    ASSERT_TRUE(xml.contains("<interface name=\"app.vidmira.Vidmira.Actions\">")) << xml.toStdString();
    const QStringList expected = {
        R"(<method name="GetStatus">)",
        R"(<method name="CaptureImage">)",
        R"(<arg name="applyCaptureArea" type="b" direction="in"/>)",
        R"(<arg name="maxWidth" type="i" direction="in"/>)",
        R"(<arg name="maxHeight" type="i" direction="in"/>)",
        R"(<arg name="fileName" type="s" direction="out"/>)",
        R"(<arg name="contentType" type="s" direction="out"/>)",
        R"(<method name="StartTextLogging">)",
        R"(<arg name="duration" type="d" direction="in"/>)",
        R"(<method name="StartVideoCapture">)",
        R"(<method name="CaptureText">)",
        R"(<method name="ListCaptureDevices">)",
        R"(<method name="ListDeviceFormats">)",
        R"(<arg name="deviceIdentifier" type="s" direction="in"/>)",
        R"(<method name="SelectCaptureDevice">)",
        R"(<arg name="selectedDeviceAndFormat" type="s" direction="in"/>)",
        R"(<method name="CaptureDeviceOptions">)",
        R"(<arg type="aa{ss}" direction="out"/>)",
        R"(<method name="Diagnostics">)",
        R"(<method name="ReleaseAllInputs">)",
    };
    for (const auto& fragment : expected)
        EXPECT_TRUE(xml.contains(fragment)) << fragment.toStdString();
}

TEST_F(DesktopActionsBusTest, ActionsPassTheirParametersToTheServiceAndAnswerItsResults)
{
    tests::FakeAutomationOperations operations;
    operations.statusRecord.appVersion = "1.2.3";
    operations.diagnosticsRecord.captureSession = "running=true";
    operations.frame.pngData = "PNG-BYTES";
    operations.textLogResult.text = "first\nsecond";
    operations.recordingResult.filePath = "/home/u/Downloads/Vidmira.mov";
    operations.textResult.text = "Screen text";
    operations.devices = {
        {"usb-1", "Cam", "", "", {{"m1", 1920, 1080, 59.94, "MJPG", {}}, {"m2", 1280, 720, 30.0, "YUYV", {}}}},
        {"usb-2", "Cam", "", "", {}},
    };
    offer(operations);
    struct Case {
        const char* method;
        QVariantList arguments;
        QString call;
        QVariantList answer;
    };
    const std::vector<Case> cases = {
        {"GetStatus", {}, "status()", {}},
        {"CaptureImage", {false, 640, 0}, "captureFrame(false,640,-)",
         {QByteArray("PNG-BYTES"), "screenshot.png", "image/png"}},
        {"CaptureImage", {true, -5, 480}, "captureFrame(true,-,480)",
         {QByteArray("PNG-BYTES"), "screenshot.png", "image/png"}},
        {"StartTextLogging", {2.5, false}, "startTextLogging(2.5,false)", {"first\nsecond"}},
        {"StartVideoCapture", {12.0}, "startVideoCapture(12)", {"/home/u/Downloads/Vidmira.mov"}},
        {"CaptureText", {}, "recognizeText(true)", {"Screen text"}},
        {"ListCaptureDevices", {}, "listCaptureDevices()",
         {QStringList{R"({"Cam [usb-1]":"usb-1","Cam [usb-2]":"usb-2"})"}}},
        {"ListDeviceFormats", {"usb-1"}, "listCaptureDevices()",
         {QStringList{QStringLiteral(R"({"m1":"1920x1080 @ 59.94 FPS • MJPG","m2":"1280x720 @ 30 FPS • YUYV"})")}}},
        {"ListDeviceFormats", {"usb-2"}, "listCaptureDevices()", {QStringList{"{}"}}},
        {"SelectCaptureDevice", {"usb-1|m2"}, "selectCaptureMode(usb-1,m2)", {}},
        {"Diagnostics", {}, "diagnostics()", {}},
        {"ReleaseAllInputs", {}, "releaseAllInputs()", {released}},
    };
    for (const auto& c : cases) {
        operations.calls.clear();
        const QDBusMessage reply = callAction(c.method, c.arguments);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage)
            << c.method << " " << c.call.toStdString() << ": " << errorOf(reply).toStdString();
        EXPECT_EQ(operations.calls.value(operations.calls.size() - 1), c.call) << c.method;
        if (!c.answer.isEmpty() || QByteArray(c.method) == "SelectCaptureDevice") {
            EXPECT_EQ(reply.arguments(), c.answer) << c.method;
        }
    }

    const QString status = callAction("GetStatus").arguments().value(0).toString();
    EXPECT_TRUE(status.startsWith("{\n  \"appVersion\": \"1.2.3\",\n  \"audioEnabled\": false,")) << status.toStdString();
    EXPECT_TRUE(callAction("Diagnostics").arguments().value(0).toString().contains("\n  \"captureSession\": \"running=true\""));

    const QDBusMessage options = callAction("CaptureDeviceOptions");
    ASSERT_EQ(options.type(), QDBusMessage::ReplyMessage) << errorOf(options).toStdString();
    const auto entities = qdbus_cast<QList<QMap<QString, QString>>>(options.arguments().value(0));
    ASSERT_EQ(entities.size(), 2) << "one per mode; a device without modes gives none";
    const QMap<QString, QString> second = entities[1];
    EXPECT_EQ(second.value("id"), "usb-1|m2");
    EXPECT_EQ(second.value("deviceName"), "Cam");
    EXPECT_EQ(second.value("formatDescription"), QStringLiteral("1280x720 @ 30 FPS • YUYV"));
    EXPECT_EQ(second.value("deviceUUID"), "usb-1");
    EXPECT_EQ(second.value("formatUUID"), "m2");
}

TEST_F(DesktopActionsBusTest, ActionErrorsCarryTheirDomainCodeAndText)
{
    tests::FakeAutomationOperations operations;
    operations.devices = {{"usb-1", "Cam", "", "", {{"m1", 1920, 1080, 60.0, "MJPG", {}}}}};
    offer(operations);
    const std::vector<std::pair<QString, QVariantList>> cases = {
        {"CaptureText", {}},
        {"ListDeviceFormats", {"USB-1"}},
        {"SelectCaptureDevice", {"usb-1|m9"}},
    };
    const QStringList errors = {
        "app.vidmira.Vidmira.Actions.Error.CaptureTextIntent.Code2: No text recognized.",
        "app.vidmira.Vidmira.Actions.Error.ListDeviceFormatsIntent.Code1: Device not found.",
        "app.vidmira.Vidmira.Actions.Error.Failed: The requested capture device is not available.",
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(errorOf(callAction(cases[i].first, cases[i].second)), errors[qsizetype(i)]);
    EXPECT_FALSE(operations.calls.contains("selectCaptureMode(usb-1,m9)")) << "an unknown option selects nothing";
}

TEST_F(DesktopActionsBusTest, TheReadSwitchRefusesEveryActionButReleaseAllInputs)
{
    auto capture = std::make_shared<tests::FakeAutomationCaptureEngine>();
    auto dongles = std::make_shared<tests::FakeAutomationDongleControl>();
    AppPreferences::shared().setAutomationReadAccessEnabled(false);
    AppPreferences::shared().setAutomationControlEnabled(false);
    service = std::make_unique<VidmiraAutomationService>(capture, dongles, AppPreferences::shared());
    offer(*service);
    const std::vector<std::pair<QString, QVariantList>> refused = {
        {"GetStatus", {}},
        {"CaptureImage", {true, 0, 0}},
        {"StartTextLogging", {30.0, true}},
        {"StartVideoCapture", {30.0}},
        {"CaptureText", {}},
        {"ListCaptureDevices", {}},
        {"ListDeviceFormats", {"sim-1"}},
        {"SelectCaptureDevice", {"sim-1|m1"}},
        {"CaptureDeviceOptions", {}},
        {"Diagnostics", {}},
    };
    for (const auto& [method, arguments] : refused)
        EXPECT_EQ(errorOf(callAction(method, arguments)), "app.vidmira.Vidmira.Actions.Error.Failed: " + readOff)
            << method.toStdString();
    EXPECT_TRUE(capture->calls.isEmpty()) << "nothing was prepared before the gate";

    const QDBusMessage reply = callAction("ReleaseAllInputs");
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << errorOf(reply).toStdString();
    EXPECT_EQ(reply.arguments(), QVariantList{released});
    EXPECT_EQ(dongles->calls, QStringList{"releaseAllInputs"});
}

TEST_F(DesktopActionsBusTest, ATakenNameIsLoggedNotOffered)
{
    tests::FakeAutomationOperations operations;
    offer(operations);
    DesktopActionsBus rival(operations, connection("actions-test-rival"), names);
    EXPECT_FALSE(rival.offer());
    EXPECT_TRUE(Console::recentLogLines(15).last().contains(
        "Desktop automation actions are not offered: the name app.vidmira.Vidmira is taken"));
    EXPECT_EQ(callAction("ReleaseAllInputs").arguments(), QVariantList{released}) << "the first offer still answers";
}
