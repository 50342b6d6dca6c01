// The automation operations of the whole application, seen as a local client sees them:
// one test bed process with a still 1920 × 1080 text screen, a second device whose
// picture changes, and a simulated dongle whose every report goes to a log.
#include "tests/automation/ServerTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>

using vidmira::tests::ServerFolders;
using vidmira::tests::SocketClient;

namespace {

constexpr char dongleID[] = "8F0C2C1E-6B0A-4C1D-9E2F-0123456789AB";
constexpr char stillMode[] = "1920x1080-30.000-1498765654";
const QStringList screenLines = {"VIDMIRA TEST SCREEN", "Login 42"};

constexpr char scenario[] = R"({
  "settings": {"automationControlEnabled": true, "selectedAudioDeviceUID": "sim-audio-1"},
  "devices": [
    {"uniqueID": "sim-still", "localizedName": "Still Capture", "manufacturer": "Test", "modelID": "1234:5678",
     "formats": [{"width": 1920, "height": 1080, "fourcc": "YUYV", "rates": [30]}],
     "frames": {"text": ["VIDMIRA TEST SCREEN", "Login 42"]}},
    {"uniqueID": "sim-moving", "localizedName": "Moving Capture", "manufacturer": "Test", "modelID": "1234:5679",
     "formats": [{"width": 1920, "height": 1080, "fourcc": "YUYV", "rates": [30]}],
     "frames": {"pattern": "bars"}, "changeEvery": 0.5}],
  "audioInputs": [{"uid": "sim-audio-1", "name": "Test Capture Audio"}],
  "dongles": [{"identifier": "8F0C2C1E-6B0A-4C1D-9E2F-0123456789AB", "name": "Mirakey 1A2B", "pairing": "accept"}],
  "dongleReportLog": "reports.log"
})";

// Real time, for another process: polls until done, giving up after seconds.
bool waitUntil(const std::function<bool()>& done, int seconds)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        QProcess().waitForFinished(20); // a short real-time pause while the application works
    }
    return true;
}

// Keyboard reports: type 1, the modifier byte, then the first key usage at byte 9.
QString keyReport(int modifiers, int usage)
{
    return QStringLiteral("01%1").arg(modifiers, 2, 16, QChar(u'0')) + QString(14, u'0')
           + QStringLiteral("%1").arg(usage, 2, 16, QChar(u'0')) + QString(10, u'0');
}
// Mouse reports: type 2, no modifiers, the buttons, then X, Y and wheel, big-endian.
QString mouseReport(int buttons, int dx, int dy)
{
    const auto word = [](int value) { return QStringLiteral("%1").arg(value & 0xFFFF, 4, 16, QChar(u'0')); };
    return QStringLiteral("0200%1").arg(buttons, 2, 16, QChar(u'0')) + word(dx) + word(dy) + QStringLiteral("0000")
           + QString(12, u'0');
}
const QString keyboardRelease = QStringLiteral("01") + QString(28, u'0');
const QString mouseRelease = QStringLiteral("02") + QString(28, u'0');
const QString consumerRelease = QStringLiteral("04") + QString(28, u'0');

// One test bed for the whole suite: starting it once per group keeps the suite short.
class ApplicationOperationsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folders = std::make_unique<ServerFolders>();
        const QString root = folders->root.path();
        QFile file(root + "/scenario.json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(scenario);
        file.close();
        app = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", QString::fromStdString(folders->home));
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(folders->runtime));
        environment.insert("XDG_CONFIG_HOME", QString::fromStdString(folders->home + "/.config"));
        // The application sets its recognition threads itself; a limit of the suite's must not
        // stand in for that.
        environment.remove("OMP_THREAD_LIMIT");
        app->setProcessEnvironment(environment);
        app->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app->start(VIDMIRA_TESTBED_PATH, {"--scenario", root + "/scenario.json"});
        ASSERT_TRUE(app->waitForStarted(10000));
        ASSERT_TRUE(waitUntil([] { return connection().value("pid").toInteger() == app->processId(); }, 60))
            << "no connection file of the test bed";
        token = connection().value("token").toString().toUtf8();
    }
    static void TearDownTestSuite()
    {
        if (app && app->state() != QProcess::NotRunning) {
            ::kill(pid_t(app->processId()), SIGTERM);
            EXPECT_TRUE(app->waitForFinished(15000)) << "no exit within 15 s of SIGTERM";
            EXPECT_EQ(app->exitCode(), 0);
            if (app->state() != QProcess::NotRunning) {
                app->kill();
                app->waitForFinished(5000);
            }
        }
        app.reset();
        folders.reset();
    }
    void SetUp() override
    {
        ASSERT_TRUE(app && app->state() == QProcess::Running) << "the test bed is not running";
        // Each test starts on the still screen.
        ASSERT_EQ(message("select_capture_mode", QStringLiteral(R"({"device_id":"sim-still","mode_id":"%1"})")
                                                     .arg(stillMode)),
                  "Selected Still Capture, 1920x1080 @ 30 FPS.");
    }

    static QJsonObject connection()
    {
        QFile file(QString::fromStdString(folders->connectionFile()));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    // The whole reply of one request on a connection of its own, as vidmira-mcp makes it.
    static QJsonObject reply(const QString& method, const QString& params = QStringLiteral("{}"))
    {
        SocketClient client(connection().value("socket_path").toString().toStdString());
        client.setReplyTimeout(150);
        return client.request("{\"id\":\"t\",\"token\":\"" + token + "\",\"method\":\"" + method.toUtf8()
                              + "\",\"params\":" + params.toUtf8() + "}");
    }
    static QJsonObject result(const QString& method, const QString& params = QStringLiteral("{}"))
    {
        const QJsonObject answer = reply(method, params);
        EXPECT_FALSE(answer.contains("error")) << QJsonDocument(answer).toJson().toStdString();
        return answer.value("result").toObject();
    }
    // The result's message, or the error's.
    static QString message(const QString& method, const QString& params = QStringLiteral("{}"))
    {
        const QJsonObject answer = reply(method, params);
        if (answer.contains("error"))
            return answer.value("error").toObject().value("message").toString();
        return answer.value("result").toObject().value("message").toString();
    }
    static QStringList reportLog()
    {
        QFile file(folders->root.path() + "/reports.log");
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList reports;
        for (const QString& line : QString::fromLatin1(file.readAll()).split(u'\n', Qt::SkipEmptyParts))
            reports << line.section(u' ', 1); // without the time stamp
        return reports;
    }
    // The reports written from mark on, once count of them have arrived.
    static QStringList reportsSince(qsizetype mark, qsizetype count)
    {
        waitUntil([&] { return reportLog().size() >= mark + count; }, 20);
        return reportLog().mid(mark);
    }
    static void connectDongle()
    {
        if (result("status").value("mirakeyReady").toBool())
            return;
        ASSERT_EQ(message("connect_mirakey", QStringLiteral(R"({"dongle_id":"%1"})").arg(dongleID)),
                  "Connecting to Mirakey 1A2B.");
        ASSERT_TRUE(waitUntil([] { return result("status").value("mirakeyReady").toBool(); }, 20))
            << "the dongle did not become ready";
    }
    static QString captureParams(int maxWidth)
    {
        return QStringLiteral(R"({"max_width":%1})").arg(maxWidth);
    }

    static inline std::unique_ptr<ServerFolders> folders;
    static inline std::unique_ptr<QProcess> app;
    static inline QByteArray token;
};

} // namespace

TEST_F(ApplicationOperationsTest, StatusNamesTheDeviceModeAndSoundInput)
{
    const QJsonObject status = result("status");
    EXPECT_EQ(status.value("videoDeviceID"), "sim-still");
    EXPECT_EQ(status.value("videoModeID"), stillMode);
    EXPECT_EQ(status.value("sourceWidth"), 1920);
    EXPECT_EQ(status.value("audioDeviceName"), "Test Capture Audio");
    EXPECT_EQ(status.value("microphonePermission"), "authorized");
    EXPECT_EQ(status.value("recording"), false);
    EXPECT_EQ(status.value("controlAccessEnabled"), true);
    const QJsonObject diagnostics = result("diagnostics");
    EXPECT_TRUE(diagnostics.value("captureSession").toString().startsWith("running=true"))
        << diagnostics.value("captureSession").toString().toStdString();
    EXPECT_FALSE(diagnostics.value("recentLogLines").toArray().isEmpty());
    for (const auto& line : diagnostics.value("recentLogLines").toArray())
        EXPECT_FALSE(line.toString().contains(QString::fromUtf8(token))) << "the token never reaches the log";
}

TEST_F(ApplicationOperationsTest, CapturesReducedFramesUnderStableIdentifiersAndWaitsForChanges)
{
    const QJsonObject first = result("capture_frame", captureParams(1280));
    QImage png;
    ASSERT_TRUE(png.loadFromData(QByteArray::fromBase64(first.value("png_base64").toString().toLatin1()), "PNG"));
    EXPECT_EQ(png.size(), QSize(1280, 720));
    EXPECT_EQ(first.value("width"), 1280);
    EXPECT_EQ(first.value("height"), 720);
    EXPECT_EQ(first.value("source_width"), 1920);
    EXPECT_EQ(first.value("source_height"), 1080);
    const QString still = first.value("id").toString();
    EXPECT_EQ(still.size(), 64);
    EXPECT_EQ(result("capture_frame", captureParams(1280)).value("id"), still) << "same screen, same request";

    const QString waitOn = QStringLiteral(R"({"frame_id":"%1")").arg(still);
    EXPECT_EQ(message("wait_for_change", waitOn + R"(,"timeout":0})"),
              "Timed out waiting for the remote display to change.");
    const QJsonObject atOnce = result("wait_for_change", waitOn + R"(,"minimum_difference":0})");
    EXPECT_EQ(atOnce.value("id"), still) << "threshold 0 takes the current frame";
    EXPECT_EQ(atOnce.value("width"), 1280) << "with the referenced frame's limits";

    ASSERT_EQ(message("select_capture_mode",
                      QStringLiteral(R"({"device_id":"sim-moving","mode_id":"%1"})").arg(stillMode)),
              "Selected Moving Capture, 1920x1080 @ 30 FPS.");
    const QString moving = result("capture_frame", captureParams(1280)).value("id").toString();
    EXPECT_NE(moving, still);
    const QJsonObject changed = result("wait_for_change", QStringLiteral(R"({"frame_id":"%1"})").arg(moving));
    EXPECT_EQ(changed.value("width"), 1280);
    EXPECT_NE(changed.value("id").toString(), moving) << "a changing picture gives another identifier";
}

TEST_F(ApplicationOperationsTest, ReadsTheScreensTextLines)
{
    const QJsonObject recognized = result("recognize_text");
    const QStringList read = recognized.value("text").toString().split(u'\n');
    for (const QString& line : screenLines)
        EXPECT_TRUE(read.contains(line)) << recognized.value("text").toString().toStdString();
    EXPECT_EQ(recognized.value("frameID").toString(), result("capture_frame").value("id").toString())
        << "the identifier of the full-size frame";

    const QJsonObject logged = result("start_text_logging", R"({"duration":1})");
    const QStringList lines = logged.value("text").toString().split(u'\n');
    for (const QString& line : screenLines)
        EXPECT_TRUE(lines.contains(line)) << logged.value("text").toString().toStdString();
    EXPECT_EQ(logged.value("lineCount"), lines.size());
    EXPECT_GE(logged.value("durationSeconds").toDouble(), 1.0);
}

TEST_F(ApplicationOperationsTest, TypesClicksAndReleasesThroughTheDongle)
{
    connectDongle();
    qsizetype mark = reportLog().size();
    EXPECT_EQ(message("type_text", R"({"text":"Hi!"})"), "Typed 3 characters.");
    // Typing first releases what may be held, then presses and releases each key.
    EXPECT_EQ(reportsSince(mark, 9),
              QStringList({keyboardRelease, mouseRelease, consumerRelease, keyReport(0x02, 0x0B), keyboardRelease,
                           keyReport(0x00, 0x0C), keyboardRelease, keyReport(0x02, 0x1E), keyboardRelease}));

    const QString frame = result("capture_frame", captureParams(960)).value("id").toString();
    mark = reportLog().size();
    EXPECT_EQ(message("click_at", QStringLiteral(R"({"x":100,"y":50,"frame_id":"%1"})").arg(frame)),
              "Clicked captured pixel 100, 50. Verify the next frame because Mirakey uses relative pointer motion.");
    // Into the corner, then one count per source pixel of the half-size frame, then the click.
    EXPECT_EQ(reportsSince(mark, 4), QStringList({mouseReport(0, -16384, -16384), mouseReport(0, 200, 100),
                                                  mouseReport(1, 0, 0), mouseRelease}));

    mark = reportLog().size();
    EXPECT_EQ(message("release_all_inputs"), "Released all Mirakey keys and mouse buttons.");
    EXPECT_EQ(reportsSince(mark, 3), QStringList({keyboardRelease, mouseRelease, consumerRelease}));
}

TEST_F(ApplicationOperationsTest, ConnectMirakeyTakesOnlyTheStandardTextOfAnIdentifier)
{
    const QString unavailable = "The requested Mirakey is not available.";
    for (const QString& id : {QStringLiteral("{%1}"), QStringLiteral("%1 "), QStringLiteral(" %1"),
                              QStringLiteral("urn:uuid:%1")}) {
        const QString text = id.arg(dongleID);
        EXPECT_EQ(message("connect_mirakey", QJsonDocument(QJsonObject{{"dongle_id", text}}).toJson(QJsonDocument::Compact)), unavailable)
            << text.toStdString();
    }
    EXPECT_EQ(message("connect_mirakey", R"({"dongle_id":"8F0C2C1E6B0A4C1D9E2F0123456789AB"})"), unavailable);
    // Either letter case names the dongle.
    EXPECT_EQ(message("connect_mirakey", QStringLiteral(R"({"dongle_id":"%1"})").arg(QString(dongleID).toLower())),
              "Connecting to Mirakey 1A2B.");
}

TEST_F(ApplicationOperationsTest, RecordsATimedMovieIntoTheDownloadFolder)
{
    const QJsonObject recorded = result("start_video_capture", R"({"duration":1})");
    EXPECT_EQ(recorded.value("success"), true);
    const QFileInfo movie(recorded.value("filePath").toString());
    EXPECT_TRUE(movie.exists()) << movie.filePath().toStdString();
    EXPECT_GT(movie.size(), 0);
    EXPECT_TRUE(movie.fileName().endsWith(".mov"));
    EXPECT_TRUE(recorded.value("message").toString().startsWith("Recorded full-frame video for "));
}
