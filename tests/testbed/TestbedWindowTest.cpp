// The whole application as a user meets it: the test bed runs as its own process on the
// suite's X server, and the test looks at its windows from outside.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>

namespace {

constexpr char closingLine[] = "Application is closing. Draining capture, rendering, and recognition work.";

// The viewable top-level windows of one process, read from the X server.
class X11Windows {
public:
    X11Windows() : connection_(xcb_connect(nullptr, nullptr))
    {
        const auto cookie = xcb_intern_atom(connection_, 0, 11, "_NET_WM_PID");
        if (auto* reply = xcb_intern_atom_reply(connection_, cookie, nullptr)) {
            pidAtom_ = reply->atom;
            std::free(reply);
        }
    }
    ~X11Windows() { xcb_disconnect(connection_); }

    std::vector<QRect> viewableWindowsOf(qint64 pid) const
    {
        std::vector<QRect> found;
        xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        auto* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root), nullptr);
        if (!tree)
            return found;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            const xcb_window_t window = children[i];
            auto* attributes =
                xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr);
            const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
            if (!viewable || windowPid(window) != pid)
                continue;
            if (auto* geometry = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr)) {
                found.emplace_back(geometry->x, geometry->y, geometry->width, geometry->height);
                std::free(geometry);
            }
        }
        std::free(tree);
        return found;
    }

private:
    qint64 windowPid(xcb_window_t window) const
    {
        auto* reply = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, pidAtom_, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        qint64 pid = -1;
        if (reply && xcb_get_property_value_length(reply) == 4)
            pid = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        std::free(reply);
        return pid;
    }

    xcb_connection_t* connection_;
    xcb_atom_t pidAtom_ = XCB_ATOM_NONE;
};

class TestbedWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY") || QGuiApplication::platformName() != QStringLiteral("xcb"))
            GTEST_SKIP() << "needs an X server";
        for (const char* folder : {"home", "config", "runtime"})
            ASSERT_TRUE(QDir(root.path()).mkpath(folder));
        QFile::setPermissions(root.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void TearDown() override
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    void start(const QByteArray& scenario)
    {
        QFile file(root.filePath("scenario.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(scenario);
        file.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", root.filePath("home"));
        environment.insert("XDG_CONFIG_HOME", root.filePath("config"));
        environment.insert("XDG_RUNTIME_DIR", root.filePath("runtime"));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(VIDMIRA_TESTBED_PATH), {QStringLiteral("--scenario"), file.fileName()});
        ASSERT_TRUE(process.waitForStarted(10000));
    }

    // Reads the test bed's output until found answers, for at most seconds.
    bool waitFor(const std::function<bool()>& found, int seconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            if (found())
                return true;
            if (process.state() == QProcess::NotRunning)
                return found();
            process.waitForReadyRead(100);
            output += process.readAll();
        }
        return found();
    }

    std::optional<QRect> windowOfSize(QSize size) const
    {
        for (const QRect& window : windows.viewableWindowsOf(process.processId())) {
            if (window.size() == size)
                return window;
        }
        return std::nullopt;
    }

    static QImage screenshot(const QRect& area, const QString& name)
    {
        const QImage image = QGuiApplication::primaryScreen()
                                 ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                                 .toImage();
        image.save(QDir(QStringLiteral(VIDMIRA_SCREENSHOT_FOLDER)).filePath(name));
        return image;
    }

    static int distinctColours(const QImage& image)
    {
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); y += 7)
            for (int x = 0; x < image.width(); x += 7)
                colours.insert(image.pixel(x, y));
        return static_cast<int>(colours.size());
    }

    static int brightPixels(const QImage& image)
    {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += qGray(image.pixel(x, y)) > 100 ? 1 : 0;
        return count;
    }

    // SIGTERM ends the test bed through the orderly termination, with status 0.
    void expectOrderlyExitOnSigterm()
    {
        ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), SIGTERM), 0);
        ASSERT_TRUE(process.waitForFinished(15000)) << "no exit within 15 s";
        output += process.readAll();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0) << output.toStdString();
        EXPECT_EQ(output.count(closingLine), 1) << output.toStdString();
    }

    QTemporaryDir root;
    QProcess process;
    QByteArray output;
    X11Windows windows;
};

TEST_F(TestbedWindowTest, ASimulatedFullHdDeviceFillsTheMainWindowWithItsPicture)
{
    start(R"({"devices": [{"uniqueID": "sim-1", "localizedName": "Test Capture", "manufacturer": "Test",
              "modelID": "1234:5678",
              "formats": [{"width": 1920, "height": 1080, "fourcc": "MJPG", "rates": [60, 30]}],
              "frames": {"pattern": "bars"}}]})");
    // The screen is 1920 x 1080 without panels, so the mode fits exactly.
    ASSERT_TRUE(waitFor([&] { return output.contains("Borderless window launched and shown."); }, 60))
        << output.toStdString();
    std::optional<QRect> window;
    ASSERT_TRUE(waitFor([&] { return (window = windowOfSize({1920, 1080})).has_value(); }, 30))
        << output.toStdString();
    EXPECT_EQ(window->topLeft(), QPoint(0, 0));
    // Colour bars, not a black or empty picture.
    ASSERT_TRUE(waitFor([&] { return distinctColours(screenshot(*window, "testbed-main-window.png")) >= 8; }, 30));
    expectOrderlyExitOnSigterm();
}

TEST_F(TestbedWindowTest, WithoutDevicesTheLaunchWindowSaysSo)
{
    start("{}");
    std::optional<QRect> window;
    ASSERT_TRUE(waitFor([&] { return (window = windowOfSize({600, 400})).has_value(); }, 60)) << output.toStdString();
    EXPECT_EQ(window->center(), QGuiApplication::primaryScreen()->geometry().center());
    // "No devices connected.", grey on the dark background, in the middle of the window;
    // the background alone has no pixel that bright.
    const QRect middle(window->x() + 150, window->y() + 180, 300, 40);
    ASSERT_TRUE(waitFor([&] { return brightPixels(screenshot(middle, "testbed-launch-text.png")) > 200; }, 30));
    const QRect top(window->x() + 150, window->y() + 20, 300, 40);
    EXPECT_EQ(brightPixels(screenshot(top, "testbed-launch-top.png")), 0);
    screenshot(*window, "testbed-launch-window.png");
    EXPECT_FALSE(output.contains("Borderless window launched and shown."));
    expectOrderlyExitOnSigterm();
}

} // namespace
