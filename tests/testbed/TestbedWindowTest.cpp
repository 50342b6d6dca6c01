// The whole application as a user meets it: the test bed runs as its own process on an X
// server of the test's own, and the test looks at its windows from outside.
#include "tests/automation/ServerTestSupport.h"
#include "tests/effects/HostileEffects.h"
#include "tests/testbed/XServerCursor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QProcess>
#include <QRect>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace {

constexpr char closingLine[] = "Application is closing. Draining capture, rendering, and recognition work.";

// An X server of the test's own, so that no other test's window covers what this one
// looks at; it picks its display number itself (-displayfd).
class OwnXServer {
public:
    OwnXServer()
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        const std::string fd = std::to_string(fds[1]);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::fcntl(fds[1], F_SETFD, 0); // the server writes its display number here
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
                     "-noreset", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        char c;
        pollfd wait{fds[0], POLLIN, 0};
        while (::poll(&wait, 1, 20000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (!number.empty())
            display_ = ":" + number;
    }
    ~OwnXServer()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// The viewable top-level windows of one process and the screen's pixels, read from the
// X server.
class X11Screen {
public:
    explicit X11Screen(const std::string& display) : connection_(xcb_connect(display.c_str(), nullptr))
    {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const auto cookie = xcb_intern_atom(connection_, 0, 11, "_NET_WM_PID");
        if (auto* reply = xcb_intern_atom_reply(connection_, cookie, nullptr)) {
            pidAtom_ = reply->atom;
            std::free(reply);
        }
    }
    ~X11Screen() { xcb_disconnect(connection_); }

    bool connected() const { return xcb_connection_has_error(connection_) == 0; }

    std::vector<QRect> viewableWindowsOf(qint64 pid) const
    {
        std::vector<QRect> found;
        auto* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr);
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

    // Stands in for a window manager that moves windows for their clients: advertises
    // _NET_WM_MOVERESIZE and listens for the requests. Before the test bed starts, which
    // reads what the window manager offers once.
    void acceptMoveRequests()
    {
        moveResizeAtom_ = atom("_NET_WM_MOVERESIZE");
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, root_, atom("_NET_SUPPORTED"), XCB_ATOM_ATOM, 32, 1,
                            &moveResizeAtom_);
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_);
    }

    // The places of the windows whose clients asked to be moved since the last call.
    std::vector<QRect> takeMoveRequests()
    {
        constexpr std::uint32_t move = 8; // _NET_WM_MOVERESIZE_MOVE
        std::vector<QRect> asked;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
                if (message->type == moveResizeAtom_ && message->data.data32[2] == move)
                    asked.push_back(geometryOf(message->window));
            }
            std::free(event);
        }
        return asked;
    }

    // The smallest size the window at place tells the window manager it may be dragged to
    // (WM_NORMAL_HINTS); absent when it sets none.
    std::optional<QSize> minimumSizeHint(const QRect& place) const
    {
        std::optional<QSize> minimum;
        auto* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr);
        if (!tree)
            return minimum;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && !minimum; ++i) {
            if (geometryOf(children[i]) != place)
                continue;
            auto* reply = xcb_get_property_reply(
                connection_,
                xcb_get_property(connection_, 0, children[i], XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 0, 18),
                nullptr);
            if (reply && xcb_get_property_value_length(reply) >= 7 * 4) {
                const auto* fields = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
                if (fields[0] & (1u << 4))
                    minimum = QSize(static_cast<int>(fields[5]), static_cast<int>(fields[6]));
            }
            std::free(reply);
        }
        std::free(tree);
        return minimum;
    }

    // The screen's pixels in area (a 24-bit screen delivers 32-bit pixels, B G R X).
    QImage grab(const QRect& area) const
    {
        auto* reply = xcb_get_image_reply(
            connection_,
            xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, static_cast<int16_t>(area.x()),
                          static_cast<int16_t>(area.y()), static_cast<uint16_t>(area.width()),
                          static_cast<uint16_t>(area.height()), ~0u),
            nullptr);
        if (!reply)
            return {};
        const QImage borrowed(xcb_get_image_data(reply), area.width(), area.height(), area.width() * 4,
                              QImage::Format_RGB32);
        QImage image = borrowed.copy();
        std::free(reply);
        return image;
    }

private:
    xcb_atom_t atom(const char* name) const
    {
        xcb_atom_t found = XCB_ATOM_NONE;
        const auto cookie = xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
        if (auto* reply = xcb_intern_atom_reply(connection_, cookie, nullptr)) {
            found = reply->atom;
            std::free(reply);
        }
        return found;
    }

    QRect geometryOf(xcb_window_t window) const
    {
        QRect place;
        if (auto* geometry = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr)) {
            place = QRect(geometry->x, geometry->y, geometry->width, geometry->height);
            std::free(geometry);
        }
        return place;
    }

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
    xcb_window_t root_ = XCB_WINDOW_NONE;
    xcb_atom_t pidAtom_ = XCB_ATOM_NONE;
    xcb_atom_t moveResizeAtom_ = XCB_ATOM_NONE;
};

class TestbedWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
        screen = std::make_unique<X11Screen>(server.display());
        ASSERT_TRUE(screen->connected());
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
        environment.insert("DISPLAY", QString::fromStdString(server.display()));
        environment.insert("QT_QPA_PLATFORM", "xcb");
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
        for (const QRect& window : screen->viewableWindowsOf(process.processId())) {
            if (window.size() == size)
                return window;
        }
        return std::nullopt;
    }

    QImage screenshot(const QRect& area, const QString& name) const
    {
        const QImage image = screen->grab(area);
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

    // The pointer, its buttons and the keys as the user works them, through the X server's
    // test extension; 0 when every step was carried out.
    int xdotool(const QStringList& steps) const
    {
        QProcess xdotool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", QString::fromStdString(server.display()));
        xdotool.setProcessEnvironment(environment);
        xdotool.start(QStringLiteral("xdotool"), steps);
        if (!xdotool.waitForFinished(20000))
            return -1;
        return xdotool.exitStatus() == QProcess::NormalExit ? xdotool.exitCode() : -1;
    }

    // One request over the automation socket that the running test bed advertises.
    QJsonObject automation(const QByteArray& method, const QByteArray& params) const
    {
        QFile file(root.filePath("home/.local/share/Vidmira/Automation/connection.json"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QJsonObject connection = QJsonDocument::fromJson(file.readAll()).object();
        vidmira::tests::SocketClient client(connection.value("socket_path").toString().toStdString());
        return client.request("{\"id\":\"t\",\"token\":\"" + connection.value("token").toString().toUtf8()
                              + "\",\"method\":\"" + method + "\",\"params\":" + params + "}");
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

    // How long one status request takes, answered or not; over 10 s counts as 10 s.
    double statusSeconds() const
    {
        const auto started = std::chrono::steady_clock::now();
        QJsonObject reply;
        try {
            reply = automation("status", "{}");
        } catch (const std::exception&) {
            return 10.0; // the application is gone
        }
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        return reply.contains("result") ? took : 10.0;
    }

    // Reads the output until found answers, asking for the status all the while; false
    // when found never answers or one answer took a second or more.
    bool waitAnsweringStatus(const std::function<bool()>& found, int seconds, double* slowest)
    {
        *slowest = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        bool seen = false;
        while (!seen && std::chrono::steady_clock::now() < deadline && process.state() != QProcess::NotRunning) {
            process.waitForReadyRead(100);
            output += process.readAll();
            seen = found();
            *slowest = std::max(*slowest, statusSeconds());
        }
        return seen && *slowest < 1.0;
    }

    // A package in the test bed's effects folder; its id is the file name.
    void addEffect(const QString& folder, const QString& id, const QString& name, const QString& source) const
    {
        ASSERT_TRUE(QDir(folder).exists() || QDir().mkpath(folder));
        QFile file(folder + u'/' + id + QStringLiteral(".vmfx"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonObject{{"id", id}, {"name", name}, {"description", ""}, {"source", source},
                                             {"parameters", QJsonArray()}, {"presets", QJsonArray()}})
                       .toJson());
    }
    QString effectsFolder() const { return root.filePath("home/.local/share/Vidmira/Effects"); }

    // The colour bars of a small picture (so that parallel test beds leave the machine some
    // room), at (640, 360), as the plain path shows them.
    std::optional<QRect> barsWindow() const
    {
        const std::optional<QRect> window = windowOfSize({640, 360});
        return window && window->topLeft() == QPoint(640, 360) ? window : std::nullopt;
    }
    static bool showsPlainBars(const QImage& shot)
    {
        const QRgb bars[] = {qRgb(255, 255, 255), qRgb(255, 255, 0), qRgb(0, 255, 255), qRgb(0, 255, 0),
                             qRgb(255, 0, 255), qRgb(255, 0, 0), qRgb(0, 0, 255)};
        for (int i = 0; i < 7; ++i)
            if (shot.pixel(80 * i + 40, 180) != bars[i])
                return false;
        return true;
    }
    static QByteArray barsDevice()
    {
        return R"("devices": [{"uniqueID": "sim-1", "localizedName": "Test Capture", "formats":
                  [{"width": 640, "height": 360, "fourcc": "YUYV", "rates": [10]}], "frames": {"pattern": "bars"}}])";
    }

    // The windows of the test bed that are not in known (the ones there before).
    std::vector<QRect> newWindows(const std::vector<QRect>& known) const
    {
        std::vector<QRect> found;
        for (const QRect& window : screen->viewableWindowsOf(process.processId())) {
            if (std::find(known.begin(), known.end(), window) == known.end())
                found.push_back(window);
        }
        return found;
    }

    // Waits for one window to appear beside known (a menu, a dialog) and returns it.
    std::optional<QRect> windowAppearingBeside(const std::vector<QRect>& known, int seconds = 30)
    {
        std::vector<QRect> appeared;
        if (!waitFor([&] { return (appeared = newWindows(known)).size() == 1; }, seconds))
            return std::nullopt;
        return appeared.front();
    }

    // Rests the pointer on the window's top edge until its menu bar shows; the bar's place.
    std::optional<QRect> revealMenuBar(const QRect& window)
    {
        const std::vector<QRect> known = screen->viewableWindowsOf(process.processId());
        for (const QRect& shown : known) {
            if (shown.topLeft() == window.topLeft() && shown.width() == window.width() && shown.height() < 40)
                return shown; // still showing
        }
        if (xdotool({"mousemove", QString::number(window.x() + 240), QString::number(window.y() + 1)}) != 0)
            return std::nullopt;
        return windowAppearingBeside(known);
    }

    // Clicks the bar's menu title at offset x and returns the menu that opens.
    std::optional<QRect> openMenu(const QRect& bar, int x)
    {
        const std::vector<QRect> known = screen->viewableWindowsOf(process.processId());
        if (xdotool({"mousemove", QString::number(bar.x() + x), QString::number(bar.center().y()), "click", "1"}) != 0)
            return std::nullopt;
        return windowAppearingBeside(known);
    }

    // "About Vidmira", the first item of the "Vidmira" menu of window's menu bar.
    std::optional<QRect> openAboutWindow(const QRect& window)
    {
        const auto bar = revealMenuBar(window);
        if (!bar)
            return std::nullopt;
        const auto menu = openMenu(*bar, 33);
        if (!menu)
            return std::nullopt;
        std::vector<QRect> known = screen->viewableWindowsOf(process.processId());
        known.erase(std::remove(known.begin(), known.end(), *menu), known.end());
        if (xdotool({"mousemove", QString::number(menu->x() + 60), QString::number(menu->y() + 10), "click", "1"}) != 0)
            return std::nullopt;
        std::optional<QRect> about;
        waitFor([&] { return (about = windowOfSize({400, 450})).has_value(); }, 30);
        return about;
    }

    OwnXServer server;
    std::unique_ptr<X11Screen> screen;
    QTemporaryDir root;
    QProcess process;
    QByteArray output;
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
    // Resizing and moving are separate requests: wait for both to have landed.
    ASSERT_TRUE(waitFor([&] { return (window = windowOfSize({1920, 1080})) && window->topLeft() == QPoint(0, 0); }, 30))
        << output.toStdString();
    EXPECT_EQ(window->topLeft(), QPoint(0, 0));
    // Colour bars, not a black or empty picture.
    ASSERT_TRUE(waitFor([&] { return distinctColours(screenshot(*window, "testbed-main-window.png")) >= 8; }, 30));
    expectOrderlyExitOnSigterm();
}

TEST_F(TestbedWindowTest, ACaptureAreaDraggedOnThePictureCropsWhatAutomationCaptures)
{
    start(R"({"settings": {"automationReadAccessEnabled": true},
              "devices": [{"uniqueID": "sim-1", "localizedName": "Test Capture", "manufacturer": "Test",
              "modelID": "1234:5678", "formats": [{"width": 1920, "height": 1080, "fourcc": "MJPG", "rates": [30]}],
              "frames": {"pattern": "bars"}}],
              "events": [{"at": 0, "startCaptureAreaSelection": true}]})");
    std::optional<QRect> window;
    ASSERT_TRUE(waitFor([&] { return (window = windowOfSize({1920, 1080})) && window->topLeft() == QPoint(0, 0); }, 60))
        << output.toStdString();
    // The bars at their final places (240 pixels each): the picture is laid out for this size.
    ASSERT_TRUE(waitFor(
        [&] {
            const QImage shot = screenshot(*window, "testbed-bars.png");
            return shot.pixel(238, 500) == qRgb(255, 255, 255) && shot.pixel(242, 500) == qRgb(255, 255, 0);
        },
        30));
    ASSERT_TRUE(waitFor([&] { return output.contains("Starting crop selection - changing cursor to crosshair."); }, 30))
        << output.toStdString();

    // One point a pixel: the drag from (200, 150) to (600, 450) is that part of the frame.
    ASSERT_EQ(xdotool({"mousemove", "200", "150", "mousedown", "1", "mousemove", "400", "300", "mousemove", "600",
                       "450", "mouseup", "1"}),
              0);
    ASSERT_TRUE(waitFor([&] { return output.contains("Capture area set to: (200.0, 150.0, 400.0, 300.0)"); }, 30))
        << output.toStdString();
    EXPECT_TRUE(output.contains("✅ Adjusted capture area for video resolution: (200.0, 150.0, 400.0, 300.0)"));

    const QJsonObject cropped = automation("capture_frame", R"({"apply_capture_area": true})").value("result").toObject();
    EXPECT_EQ(cropped.value("width").toInteger(), 400);
    EXPECT_EQ(cropped.value("height").toInteger(), 300);
    QImage png;
    ASSERT_TRUE(png.loadFromData(QByteArray::fromBase64(cropped.value("png_base64").toString().toLatin1()), "PNG"));
    EXPECT_EQ(png.size(), QSize(400, 300));
    // That part of the bars: 40 pixels of the white one, then yellow.
    EXPECT_GT(qBlue(png.pixel(20, 150)), 230);
    EXPECT_LT(qBlue(png.pixel(100, 150)), 40);
    EXPECT_GT(qRed(png.pixel(100, 150)), 230);
    const QJsonObject whole = automation("capture_frame", R"({"apply_capture_area": false})").value("result").toObject();
    EXPECT_EQ(whole.value("width").toInteger(), 1920);

    // The outline: the rest dimmed (the white bar to 60 %), a blue edge, white corner
    // squares, the area as it was (the yellow bar).
    const auto outlined = [&](const QImage& shot) {
        const QColor edge = shot.pixelColor(200, 300);
        return std::abs(qGray(shot.pixel(100, 600)) - 153) <= 3 && edge.blue() > 200 && edge.red() < 80
            && shot.pixel(200, 150) == qRgb(255, 255, 255) && shot.pixel(300, 300) == qRgb(255, 255, 0);
    };
    ASSERT_TRUE(waitFor([&] { return outlined(screenshot(*window, "testbed-capture-area.png")); }, 30));
    expectOrderlyExitOnSigterm();
}

TEST_F(TestbedWindowTest, TheWindowControlsShowOverThePictureUnderThePointerAndQuitEndsTheApplication)
{
    start(R"({"devices": [{"uniqueID": "sim-1", "localizedName": "Test Capture", "manufacturer": "Test",
              "modelID": "1234:5678", "formats": [{"width": 1920, "height": 1080, "fourcc": "MJPG", "rates": [60]}],
              "frames": {"pattern": "bars"}}]})");
    std::optional<QRect> window;
    ASSERT_TRUE(waitFor([&] { return (window = windowOfSize({1920, 1080})) && window->topLeft() == QPoint(0, 0); }, 60))
        << output.toStdString();
    // The quit button's middle, over the white bar while the pointer is elsewhere.
    const QPoint quit(39, 35);
    ASSERT_EQ(xdotool({"mousemove", "960", "700"}), 0);
    ASSERT_TRUE(waitFor([&] { return screenshot(*window, "testbed-no-controls.png").pixel(quit) == qRgb(255, 255, 255); },
                        30));
    ASSERT_EQ(xdotool({"mousemove", QString::number(quit.x()), QString::number(quit.y())}), 0);
    // The bar fades in over the picture: a red button (beside the cross it shows under the
    // pointer) on a darkened capsule.
    const auto shown = [&](const QImage& shot) {
        const QColor button = shot.pixelColor(quit - QPoint(9, 0));
        const QColor capsule = shot.pixelColor(18, 35);
        return button.red() > 200 && button.green() < 110 && button.blue() < 110 && capsule.red() < 200
            && capsule.red() > 60 && shot.pixel(18, 100) == qRgb(255, 255, 255);
    };
    ASSERT_TRUE(waitFor([&] { return shown(screenshot(QRect(0, 0, 200, 120), "testbed-window-controls.png")); }, 30))
        << output.toStdString();
    ASSERT_EQ(xdotool({"click", "1"}), 0);
    ASSERT_TRUE(process.waitForFinished(15000)) << "no exit within 15 s";
    output += process.readAll();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << output.toStdString();
    EXPECT_EQ(output.count(closingLine), 1) << output.toStdString();
}

TEST_F(TestbedWindowTest, ASmallerModeIsShownCentredOnePointPerPixel)
{
    start(R"({"devices": [{"uniqueID": "sim-2", "formats": [{"width": 1280, "height": 720, "fourcc": "YUYV",
              "rates": [30]}], "frames": {"text": ["Vidmira test bed", "The quick brown fox"]}}]})");
    std::optional<QRect> window;
    ASSERT_TRUE(waitFor([&] { return (window = windowOfSize({1280, 720})) && window->topLeft() == QPoint(320, 180); }, 60))
        << output.toStdString();
    EXPECT_EQ(window->topLeft(), QPoint(320, 180));
    // The user may drag it down to the content minimum.
    EXPECT_TRUE(waitFor([&] { return screen->minimumSizeHint(*window) == QSize(320, 180); }, 30));
    // Black text on white: mostly bright, with the dark strokes of the lines at the top.
    ASSERT_TRUE(waitFor(
        [&] {
            const QImage picture = screenshot(*window, "testbed-text-window.png");
            return brightPixels(picture) > picture.width() * picture.height() * 9 / 10
                && brightPixels(picture.copy(0, 0, 640, 120)) < 640 * 120 * 97 / 100;
        },
        30));
    expectOrderlyExitOnSigterm();
}

TEST_F(TestbedWindowTest, AModeBelowTheMinimumGetsItsOwnSizeCentred)
{
    start(R"({"devices": [{"uniqueID": "sim-3", "formats": [{"width": 176, "height": 144, "fourcc": "YUYV",
              "rates": [15]}], "frames": {"pattern": "bars"}}]})");
    // (1920 - 176) / 2 and (1080 - 144) / 2.
    const QRect centred(872, 468, 176, 144);
    ASSERT_TRUE(waitFor([&] { return windowOfSize({176, 144}) == centred; }, 60))
        << output.toStdString() << "\nthe window stands at " << [&] {
               std::string places;
               for (const QRect& window : screen->viewableWindowsOf(process.processId()))
                   places += std::to_string(window.width()) + "x" + std::to_string(window.height()) + "+"
                             + std::to_string(window.x()) + "+" + std::to_string(window.y()) + " ";
               return places;
           }();
    // The whole picture, one point a pixel: bars of 22 pixels.
    ASSERT_TRUE(waitFor(
        [&] {
            const QImage shot = screenshot(centred, "testbed-small-mode.png");
            return shot.pixel(11, 72) == qRgb(255, 255, 255) && shot.pixel(33, 72) == qRgb(255, 255, 0)
                && shot.pixel(143, 72) == qRgb(0, 0, 255);
        },
        30));
    // The user may not drag it smaller than the mode itself.
    EXPECT_EQ(screen->minimumSizeHint(centred), QSize(176, 144));
    ASSERT_TRUE(waitFor([&] { return output.contains("🔑 Made window key and set first responder."); }, 30));
    EXPECT_EQ(output.count("🪟 Resized window to fit video: 176x144"), 1) << output.toStdString();
    expectOrderlyExitOnSigterm();
}

TEST_F(TestbedWindowTest, SelectTextsContextMenuOpenAtTheEndDoesNotStopAnOrderlyExit)
{
    start(R"({"devices": [{"uniqueID": "sim-2", "formats": [{"width": 1280, "height": 720, "fourcc": "YUYV",
              "rates": [30]}], "frames": {"text": ["Vidmira test bed", "The quick brown fox"]}}]})");
    std::optional<QRect> window;
    ASSERT_TRUE(waitFor([&] { return (window = windowOfSize({1280, 720})) && window->topLeft() == QPoint(320, 180); }, 30))
        << output.toStdString();
    ASSERT_TRUE(waitFor([&] { return output.contains("OCR features are ready."); }, 30)) << output.toStdString();
    ASSERT_TRUE(waitFor([&] { return output.contains("Window became key"); }, 10)) << output.toStdString();
    // The ready state reaches the window a moment after that line: asked too early, Select
    // Text defers, and the user asks again.
    for (int attempt = 0; attempt < 3 && !output.contains("selectable tokens."); ++attempt) {
        const qsizetype deferred = output.count("Select Text deferred");
        ASSERT_EQ(xdotool({"mousemove", "1000", "700", "key", "ctrl+alt+shift+t"}), 0);
        waitFor([&] { return output.contains("selectable tokens.") || output.count("Select Text deferred") > deferred; },
                15);
    }
    ASSERT_TRUE(output.contains("selectable tokens.")) << output.toStdString();

    // A right-click on "Vidmira", the first word, opens the menu with "Copy" over the picture.
    const std::vector<QRect> before = screen->viewableWindowsOf(process.processId());
    ASSERT_EQ(xdotool({"mousemove", "430", "237", "click", "3"}), 0);
    std::vector<QRect> menu;
    ASSERT_TRUE(waitFor([&] { return (menu = newWindows(before)).size() == 1; }, 15)) << output.toStdString();
    EXPECT_LT(menu.front().width(), 400);
    // Drawn: a light menu with a dark title on it.
    ASSERT_TRUE(waitFor(
        [&] {
            const QImage shown = screenshot(menu.front(), "testbed-select-text-menu-only.png");
            const int area = shown.width() * shown.height();
            return brightPixels(shown) > area / 2 && brightPixels(shown) < area;
        },
        30));
    screenshot(QRect(320, 180, 700, 300), "testbed-select-text-menu.png");

    // Termination removes the words' view while its menu is open.
    expectOrderlyExitOnSigterm();
}

TEST_F(TestbedWindowTest, WithADongleReadyTheCursorIsBackAfterACaptureAndMovesShowIt)
{
    start(R"({"settings": {"automationControlEnabled": true},
              "devices": [{"uniqueID": "sim-1", "formats": [{"width": 1280, "height": 720, "fourcc": "YUYV",
              "rates": [30]}], "frames": {"pattern": "bars"}}],
              "dongles": [{"identifier": "8F0C2C1E-6B0A-4C1D-9E2F-0123456789AB", "name": "Mirakey 1A2B",
                           "pairing": "accept"}]})");
    ASSERT_TRUE(waitFor([&] { return windowOfSize({1280, 720}) == QRect(320, 180, 1280, 720); }, 60))
        << output.toStdString();
    ASSERT_TRUE(waitFor(
        [&] {
            return automation("connect_mirakey", R"({"dongle_id": "8F0C2C1E-6B0A-4C1D-9E2F-0123456789AB"})")
                .contains("result");
        },
        30));
    ASSERT_TRUE(waitFor([&] { return automation("status", "{}").value("result").toObject().value("mirakeyReady").toBool(); },
                        30))
        << output.toStdString();
    const auto blank = [&] { return vidmira::testing::xServerCursorIsBlank(server.display()); };
    const auto hides = [&] { return output.count("🖱️ Cursor hidden due to inactivity."); };

    // Resting over the picture, the cursor hides; a click then captures the pointer.
    ASSERT_EQ(xdotool({"mousemove", "960", "540"}), 0);
    ASSERT_TRUE(waitFor([&] { return hides() == 1; }, 30)) << output.toStdString();
    ASSERT_TRUE(waitFor([&] { return blank() == true; }, 10));
    ASSERT_EQ(xdotool({"click", "1"}), 0);
    ASSERT_TRUE(waitFor([&] { return output.contains("Mirakey mouse capture enabled."); }, 30)) << output.toStdString();
    EXPECT_EQ(blank(), true);

    // The chord releases it, and the cursor shows at once.
    ASSERT_EQ(xdotool({"key", "ctrl+alt+super"}), 0);
    ASSERT_TRUE(waitFor([&] { return output.contains("Mirakey mouse capture released."); }, 30)) << output.toStdString();
    EXPECT_TRUE(waitFor([&] { return blank() == false; }, 10)) << "the cursor stayed blank after the release";

    // Moves go on counting for the idle cursor while the dongle is ready: it hides again
    // five seconds after the last one, and the next one shows it.
    ASSERT_EQ(xdotool({"mousemove", "900", "500", "mousemove", "960", "540"}), 0);
    ASSERT_TRUE(waitFor([&] { return hides() == 2; }, 30)) << output.toStdString();
    ASSERT_TRUE(waitFor([&] { return blank() == true; }, 10));
    ASSERT_EQ(xdotool({"mousemove", "900", "520"}), 0);
    EXPECT_TRUE(waitFor([&] { return output.contains("Cursor unhidden on timer reset."); }, 30)) << output.toStdString();
    EXPECT_TRUE(waitFor([&] { return blank() == false; }, 10));
    expectOrderlyExitOnSigterm();
}

TEST_F(TestbedWindowTest, ChoosingAModeInTheSettingsWindowsPickerLeavesItOpen)
{
    // Modes whose centred windows stay clear of the settings window, which opens at the top
    // left: the main window's focus requests raise it, and it must not cover the picker.
    start(R"({"devices": [{"uniqueID": "sim-1", "localizedName": "Test Capture",
              "formats": [{"width": 640, "height": 480, "fourcc": "YUYV", "rates": [30]},
                          {"width": 320, "height": 240, "fourcc": "YUYV", "rates": [30]}],
              "frames": {"pattern": "bars"}}]})");
    ASSERT_TRUE(waitFor([&] { return windowOfSize({640, 480}) == QRect(640, 300, 640, 480); }, 60))
        << output.toStdString();
    std::vector<QRect> known = screen->viewableWindowsOf(process.processId());
    ASSERT_EQ(xdotool({"mousemove", "900", "500", "key", "ctrl+comma"}), 0);
    std::vector<QRect> opened;
    ASSERT_TRUE(waitFor([&] { return (opened = newWindows(known)).size() == 1; }, 30)) << output.toStdString();
    const QRect settings = opened.front();
    ASSERT_FALSE(settings.intersects(QRect(640, 300, 640, 480))) << "the settings window stands elsewhere";
    // Drawn (the light panes), so that it takes the click.
    ASSERT_TRUE(waitFor([&] { return brightPixels(screenshot(settings, "testbed-settings.png")) > settings.width() * settings.height() / 2; },
                        30));

    // The "Device and mode" picker of the Capture pane: open it, take the next mode.
    known = screen->viewableWindowsOf(process.processId());
    ASSERT_EQ(xdotool({"mousemove", QString::number(settings.x() + 356), QString::number(settings.y() + 248), "click",
                       "1"}),
              0);
    ASSERT_TRUE(waitFor([&] { return newWindows(known).size() == 1; }, 30)) << "the picker's list did not open";
    ASSERT_EQ(xdotool({"key", "Down", "Return"}), 0);
    ASSERT_TRUE(waitFor([&] { return output.contains("✅ Active Format: 320x240"); }, 30)) << output.toStdString();
    ASSERT_TRUE(waitFor([&] { return windowOfSize({320, 240}) == QRect(800, 420, 320, 240); }, 30))
        << output.toStdString();

    // The bars drawn for the new size (40 pixels each), with the settings window beside them.
    ASSERT_TRUE(waitFor(
        [&] {
            const QImage shot = screenshot(QRect(800, 420, 320, 240), "testbed-picker-mode.png");
            return shot.pixel(20, 120) == qRgb(255, 255, 255) && shot.pixel(60, 120) == qRgb(255, 255, 0);
        },
        30));
    const std::vector<QRect> after = screen->viewableWindowsOf(process.processId());
    EXPECT_NE(std::find(after.begin(), after.end(), settings), after.end()) << "the settings window closed";
    EXPECT_FALSE(output.contains("Borderless window already exists, bringing to front."));
    screenshot(QRect(0, 0, 1920, 1080), "testbed-settings-after-mode-change.png");
    expectOrderlyExitOnSigterm();
}

TEST_F(TestbedWindowTest, WithoutDevicesTheLaunchWindowSaysSo)
{
    start("{}");
    std::optional<QRect> window;
    ASSERT_TRUE(waitFor([&] { return (window = windowOfSize({600, 400})).has_value(); }, 60)) << output.toStdString();
    EXPECT_EQ(window->center(), QRect(0, 0, 1920, 1080).center());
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

TEST_F(TestbedWindowTest, WithoutDevicesTheLaunchWindowReachesSettingsAboutAndTheInputDevicesMenu)
{
    start("{}");
    std::optional<QRect> launch;
    ASSERT_TRUE(waitFor([&] { return (launch = windowOfSize({600, 400})).has_value(); }, 60)) << output.toStdString();
    // A window manager would give the new window the focus; without one, xdotool does.
    ASSERT_EQ(xdotool({"search", "--onlyvisible", "--name", "^Vidmira$", "windowfocus"}), 0);

    std::vector<QRect> known = screen->viewableWindowsOf(process.processId());
    ASSERT_EQ(xdotool({"mousemove", QString::number(launch->center().x()), QString::number(launch->center().y()),
                       "key", "ctrl+comma"}),
              0);
    const auto settings = windowAppearingBeside(known);
    ASSERT_TRUE(settings.has_value()) << "Ctrl+, opened no window\n" << output.toStdString();
    EXPECT_EQ(settings->size(), QSize(610, 600));

    // The menu bar along the window's top edge: "Input Devices" says there is no device.
    const auto bar = revealMenuBar(*launch);
    ASSERT_TRUE(bar.has_value()) << "no menu bar on the launch window";
    EXPECT_EQ(bar->topLeft(), launch->topLeft());
    const auto devices = openMenu(*bar, 193);
    ASSERT_TRUE(devices.has_value());
    // The Mirakey submenu and the greyed line, drawn.
    ASSERT_TRUE(waitFor([&] { return brightPixels(screenshot(*devices, "testbed-launch-input-devices.png")) > 1000; }, 30));
    ASSERT_EQ(xdotool({"key", "Escape"}), 0);

    const auto about = openAboutWindow(*launch);
    ASSERT_TRUE(about.has_value()) << output.toStdString();
    screenshot(QRect(0, 0, 1920, 1080), "testbed-launch-about.png");
    expectOrderlyExitOnSigterm();
}

TEST_F(TestbedWindowTest, DraggingTheAboutWindowsBackgroundMovesIt)
{
    screen->acceptMoveRequests();
    start("{}");
    std::optional<QRect> launch;
    ASSERT_TRUE(waitFor([&] { return (launch = windowOfSize({600, 400})).has_value(); }, 60)) << output.toStdString();
    const auto about = openAboutWindow(*launch);
    ASSERT_TRUE(about.has_value()) << output.toStdString();
    ASSERT_TRUE(waitFor([&] { return brightPixels(screenshot(*about, "testbed-about.png")) > 2000; }, 30));
    (void)screen->takeMoveRequests();

    // Pressed between the icon and the top edge, the window asks to follow the pointer.
    ASSERT_EQ(xdotool({"mousemove", QString::number(about->x() + 40), QString::number(about->y() + 20), "mousedown",
                       "1"}),
              0);
    std::vector<QRect> asked;
    EXPECT_TRUE(waitFor(
        [&] {
            for (const QRect& window : screen->takeMoveRequests())
                asked.push_back(window);
            return !asked.empty();
        },
        10))
        << "no move was asked for";
    ASSERT_EQ(xdotool({"mouseup", "1"}), 0);
    EXPECT_EQ(asked, std::vector<QRect>{*about});
    expectOrderlyExitOnSigterm();
}

TEST_F(TestbedWindowTest, SimulatedDonglesAdvertiseAndTheirReportLogIsOpened)
{
    start(R"({"dongles": [{"identifier": "8F0C2C1E-6B0A-4C1D-9E2F-0123456789AB", "name": "Mirakey 1A2B",
                           "pairing": "accept"}],
              "dongleReportLog": "reports.log",
              "events": [{"at": 1.0, "dongleDisconnect": "8F0C2C1E-6B0A-4C1D-9E2F-0123456789AB"}]})");
    ASSERT_TRUE(waitFor([&] { return output.contains("Mirakey BLE scanning for available dongles."); }, 60))
        << output.toStdString();
    QFile log(root.filePath("reports.log"));
    EXPECT_TRUE(log.exists());
    // Nothing chose the dongle, so nothing was written to it.
    EXPECT_EQ(log.size(), 0);
    // Without a capture device the launch window shows; by then the application is up.
    ASSERT_TRUE(waitFor([&] { return windowOfSize({600, 400}).has_value(); }, 60)) << output.toStdString();
    expectOrderlyExitOnSigterm();
}

// The three sources that crashed, exhausted or froze the application: as the stored
// selection at start, and imported through the Effects pane.
struct HostileEffect {
    const char* name;
    QString (*source)();
    // The compile error the selected effect logs, and the import's alert.
    const char* refusal;
    const char* alert;
};

void PrintTo(const HostileEffect& effect, std::ostream* out)
{
    *out << effect.name;
}

QString hugeSum() { return vidmira::testing::effectWithAHugeSum(); }
QString doublingMacros() { return vidmira::testing::effectWithDoublingMacros(); }
QString secondsPerFrame() { return vidmira::testing::effectOfSecondsPerFrame(); }

const HostileEffect hostileEffects[] = {
    {"sum", hugeSum, "⚠️ Effect 'Hostile' failed to compile: The shader compiler crashed on this source.",
     "Alert: Import failed: The effect did not compile:\nThe shader compiler crashed on this source."},
    {"macros", doublingMacros, "⚠️ Effect 'Hostile' failed to compile: The shader compiler needed more than 1 GiB of memory.",
     "Alert: Import failed: The effect did not compile:\nThe shader compiler needed more than 1 GiB of memory."},
    {"loop", secondsPerFrame, "⚠️ Effect 'Hostile' is too slow: Drawing one 1920 × 1080 frame ",
     "Alert: Import failed: The effect is too slow:\nDrawing one 1920 × 1080 frame "},
};

class HostileEffectTest : public TestbedWindowTest, public ::testing::WithParamInterface<std::tuple<HostileEffect, bool>> {
protected:
    const HostileEffect& effect() const { return std::get<0>(GetParam()); }
    bool imported() const { return std::get<1>(GetParam()); }
};

TEST_P(HostileEffectTest, LeavesThePlainPictureAnAnsweringSocketAndAnOrderlyQuit)
{
    QByteArray scenario;
    if (imported()) {
        addEffect(root.path(), QStringLiteral("hostile"), QStringLiteral("Hostile"), effect().source());
        scenario = "{" + barsDevice() + R"(, "events": [{"at": 0, "importEffect": "hostile.vmfx"}]})";
    } else {
        addEffect(effectsFolder(), QStringLiteral("hostile"), QStringLiteral("Hostile"), effect().source());
        scenario = R"({"settings": {"effectsEnabled": true, "selectedEffectID": "hostile"}, )" + barsDevice() + "}";
    }
    start(scenario);
    std::optional<QRect> window;
    ASSERT_TRUE(waitFor([&] { return (window = barsWindow()).has_value(); }, 60))
        << output.toStdString();
    const QByteArray outcome = imported() ? effect().alert : effect().refusal;
    double slowest = 0;
    EXPECT_TRUE(waitAnsweringStatus([&] { return output.contains(outcome); }, 60, &slowest))
        << "slowest status: " << slowest << " s\n" << output.toStdString();
    // A little longer: the picture stays plain and the socket keeps answering.
    EXPECT_FALSE(waitAnsweringStatus([] { return false; }, 2, &slowest));
    EXPECT_LT(slowest, 1.0);
    EXPECT_EQ(output.count(imported() ? "Alert: Import failed" : "⚠️ Effect 'Hostile'"), 1) << output.toStdString();
    EXPECT_TRUE(waitFor([&] { return showsPlainBars(screenshot(*window, QStringLiteral("testbed-hostile-%1-%2.png")
                                                                          .arg(QString::fromLatin1(effect().name),
                                                                               imported() ? "imported" : "selected"))); },
                        10));
    expectOrderlyExitOnSigterm();
    EXPECT_FALSE(QFile::exists(effectsFolder() + QStringLiteral("/hostile.vmfx")) && imported());
}

INSTANTIATE_TEST_SUITE_P(SelectedAndImported, HostileEffectTest,
                         ::testing::Combine(::testing::ValuesIn(hostileEffects), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<HostileEffect, bool>>& param) {
                             return std::string(std::get<0>(param.param).name)
                                 + (std::get<1>(param.param) ? "Imported" : "Selected");
                         });

TEST_F(TestbedWindowTest, AnEffectThatTurnsSlowIsSwitchedOffWithAMessage)
{
    // Quick at first, so that the check lets it through; from its third second on, each
    // frame takes most of a second.
    addEffect(effectsFolder(), QStringLiteral("later"), QStringLiteral("Later Slow"),
              vidmira::testing::effectOfSecondsPerFrame(2.0));
    start(R"({"settings": {"effectsEnabled": true, "selectedEffectID": "later"}, )" + barsDevice() + "}");
    std::optional<QRect> window;
    ASSERT_TRUE(waitFor([&] { return (window = barsWindow()).has_value(); }, 60))
        << output.toStdString();
    ASSERT_TRUE(waitFor([&] { return output.contains("⚠️ Effect 'Later Slow' was switched off: a frame took "); }, 90))
        << output.toStdString();
    EXPECT_TRUE(output.contains("s to draw; an effect may take at most 0.25 s.")) << output.toStdString();
    // The message is shown over the picture for a moment: colours that are none of the bars'.
    const auto showsMessage = [&] {
        const QImage shot = screenshot(*window, "testbed-effect-switched-off-message.png");
        const QSet<QRgb> bars{qRgb(255, 255, 255), qRgb(255, 255, 0), qRgb(0, 255, 255), qRgb(0, 255, 0),
                              qRgb(255, 0, 255), qRgb(255, 0, 0),   qRgb(0, 0, 255),   qRgb(0, 0, 0)};
        int other = 0;
        for (int y = shot.height() / 2; y < shot.height(); y += 2)
            for (int x = 0; x < shot.width(); x += 2)
                other += bars.contains(shot.pixel(x, y)) ? 0 : 1;
        return other > 200;
    };
    EXPECT_TRUE(waitFor(showsMessage, 6)) << "the switch-off is told on the display";
    double slowest = 0;
    EXPECT_FALSE(waitAnsweringStatus([] { return false; }, 3, &slowest));
    EXPECT_LT(slowest, 1.0);
    EXPECT_TRUE(waitFor([&] { return showsPlainBars(screenshot(*window, "testbed-effect-switched-off.png")); }, 10));
    expectOrderlyExitOnSigterm();
    const QSettings stored(root.filePath("config/app.vidmira.Vidmira.ini"), QSettings::IniFormat);
    EXPECT_EQ(stored.value("effectsEnabled").toString(), "false") << "it stays off at the next start";
}

TEST_F(TestbedWindowTest, AStartAfterACrashWithAnEffectShownDoesNotShowItAgain)
{
    addEffect(effectsFolder(), QStringLiteral("invert"), QStringLiteral("Invert"),
              QStringLiteral("vec4 effectMain(VertexOut v, sampler2D source, EffectUniforms u)\n"
                             "{\n    return vec4(1.0 - texture(source, v.texCoord).rgb, 1.0);\n}\n"));
    QByteArray scenario = R"({"settings": {"effectsEnabled": true, "selectedEffectID": "invert"}, )" + barsDevice() + "}";
    start(scenario);
    std::optional<QRect> window;
    ASSERT_TRUE(waitFor([&] { return (window = barsWindow()).has_value(); }, 60))
        << output.toStdString();
    // The inverted bars: the white one black, the blue one yellow.
    ASSERT_TRUE(waitFor(
        [&] {
            const QImage shot = screenshot(*window, "testbed-effect-before-crash.png");
            return shot.pixel(40, 180) == qRgb(0, 0, 0) && shot.pixel(520, 180) == qRgb(255, 255, 0);
        },
        60))
        << output.toStdString();
    // The application dies as in a crash: no orderly end.
    process.kill();
    ASSERT_TRUE(process.waitForFinished(15000));

    output.clear();
    start(scenario.replace(R"("effectsEnabled": true, "selectedEffectID": "invert")", R"("effectsSeeded.v3": true)"));
    ASSERT_TRUE(waitFor([&] { return (window = barsWindow()).has_value(); }, 60))
        << output.toStdString();
    ASSERT_TRUE(waitFor(
        [&] {
            return output.contains(
                "⚠️ Display effects were switched off: Vidmira ended unexpectedly while the effect 'invert' was shown.");
        },
        30))
        << output.toStdString();
    EXPECT_TRUE(waitFor([&] { return showsPlainBars(screenshot(*window, "testbed-after-crash.png")); }, 30));
    expectOrderlyExitOnSigterm();
}

TEST_F(TestbedWindowTest, ASettingsFileThatIsNoRegularFileIsLeftAloneAndTheStartGoesOn)
{
    const QString settingsFile = root.filePath("config/app.vidmira.Vidmira.ini");
    const QString victim = root.filePath("victim");
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* reason;
    };
    const Case cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(settingsFile).constData(), 0600), 0); },
         "it is not a regular file"},
        {"a link", [&] {
             QFile file(victim);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("not settings\n");
             file.close();
             ASSERT_TRUE(QFile::link(victim, settingsFile));
         },
         "it is a symbolic link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(settingsFile);
        ASSERT_NO_FATAL_FAILURE(c.make());
        output.clear();
        // A setting changes at start (the effect library marks its examples written).
        start("{}");
        ASSERT_TRUE(waitFor([&] { return windowOfSize({600, 400}).has_value(); }, 60)) << output.toStdString();
        EXPECT_LT(statusSeconds(), 10.0);
        EXPECT_TRUE(output.contains(QStringLiteral("The settings file %1 is not used: %2.")
                                        .arg(settingsFile, QString::fromLatin1(c.reason))
                                        .toUtf8()))
            << output.toStdString();
        expectOrderlyExitOnSigterm();
        QFileInfo after(settingsFile);
        if (QString::fromLatin1(c.name) == QLatin1String("a link")) {
            EXPECT_TRUE(after.isSymLink());
            QFile file(victim);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), "not settings\n");
        } else {
            struct stat status {};
            ASSERT_EQ(::lstat(QFile::encodeName(settingsFile).constData(), &status), 0);
            EXPECT_TRUE(S_ISFIFO(status.st_mode)) << "still the FIFO";
        }
    }
}

TEST_F(TestbedWindowTest, AReportLogThatCannotBeWrittenStopsTheStart)
{
    start(R"({"dongleReportLog": "no-such-folder/reports.log"})");
    ASSERT_TRUE(process.waitForFinished(30000));
    output += process.readAll();
    EXPECT_EQ(process.exitCode(), 2);
    EXPECT_TRUE(output.contains("The dongle report log")) << output.toStdString();
}

} // namespace
