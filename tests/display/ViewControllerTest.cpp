#include "display/ViewController.h"

#include "display/QtRenderContext.h"
#include "display/VideoWindow.h"
#include "display/overlays/TransientMessageView.h"

#include "foundation/Console.h"
#include "foundation/Metrics.h"
#include "platform/time/VirtualClock.h"
#include "platform/video/FourCharCode.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace vidmira {
namespace {

using Events = std::vector<std::string>;

struct FakeServices final : DisplayControllerServices {
    explicit FakeServices(Events& events)
        : events(events)
    {
    }
    double sourceFPSSnapshot() const override { return 60; }
    RenderingSettings renderingSettingsSnapshot() const override { return {}; }
    void setupCaptureSession(bool force) override { events.push_back(force ? "setup(true)" : "setup(false)"); }
    void applyWindowFormatConstraints() override { events.push_back("constraints"); }
    Events& events;
};

struct FakeDongle final : DongleInputRelease {
    explicit FakeDongle(Events& events)
        : events(events)
    {
    }
    void releaseAllInputs() override
    {
        ++releases;
        events.push_back("release");
    }
    Events& events;
    int releases = 0;
};

struct FakeTextSelection final : TextSelectionControl {
    explicit FakeTextSelection(Events& events)
        : events(events)
    {
    }
    bool isActive() const override { return active; }
    void dismiss(bool restore) override { events.push_back(restore ? "dismiss(true)" : "dismiss(false)"); }
    void scheduleRefreshCheck(const platform::FramePtr& frame) override { checkedFrames.push_back(frame); }
    void viewDidLayout() override { events.push_back("text layout"); }
    Events& events;
    bool active = false;
    std::vector<platform::FramePtr> checkedFrames;
};

struct FakeCaptureArea final : CaptureAreaControl {
    explicit FakeCaptureArea(Events& events)
        : events(events)
    {
    }
    void startCropSelection() override { events.push_back("crop start"); }
    void clearCropSelection() override { events.push_back("crop clear"); }
    void viewDidLayout() override { events.push_back("crop layout"); }
    Events& events;
};

struct FakeCursor final : CursorControl {
    bool applicationActive() const override { return appActive; }
    bool isKeyWindow(const QWidget&) const override { return key; }
    bool crosshairShown(const QWidget&) const override { return crosshair; }
    bool pointerInside(const QWidget&) const override { return inside; }
    void hide() override { ++hides; }
    void unhide() override { ++unhides; }
    bool appActive = true;
    bool key = true;
    bool crosshair = false;
    bool inside = true;
    int hides = 0;
    int unhides = 0;
};

class ViewControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Console::resetForTesting();
        Metrics::resetForTesting();
    }

    std::unique_ptr<ViewController> make(bool withRenderer = true)
    {
        ViewController::RendererFactory factory = [this, withRenderer](RenderSnapshotSource& s, RenderHost& h) {
            events.push_back("renderer");
            return withRenderer ? ViewController::makeDefaultRenderer(s, h) : nullptr;
        };
        return std::make_unique<ViewController>(
            ViewController::Dependencies{services, dongle, textSelection, captureArea, cursor, factory});
    }

    int logCount(const QString& text) const { return Console::recentLogLines(15).join(u'\n').count(text); }

    platform::VirtualClock clock;
    platform::ScopedClock scopedClock{clock};
    Events events;
    FakeServices services{events};
    FakeDongle dongle{events};
    FakeTextSelection textSelection{events};
    FakeCaptureArea captureArea{events};
    FakeCursor cursor;
};

TEST_F(ViewControllerTest, ConstructionOrderAndStacking)
{
    auto controller = make();
    EXPECT_EQ(events, (Events{"renderer", "setup(false)"})) << "the renderer exists before capture starts";
    if (!controller->videoRenderer())
        GTEST_SKIP() << "no GL context on this display";
    EXPECT_EQ(logCount(QStringLiteral("✅ VideoRenderer initialized and video surface added.")), 1);

    QWidget* root = controller->view();
    // Overlays are laid over the root after it is made (the window controls, the badge).
    auto* overlay = new QWidget(root);
    overlay->setGeometry(10, 10, 160, 50);
    root->resize(1280, 720);
    root->show();
    QApplication::processEvents();
    EXPECT_EQ(controller->videoSurface()->geometry(), root->rect());
    const auto children = root->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(children.size(), 2);
    EXPECT_EQ(children.first(), controller->videoSurface()) << "the video stays the lowest";
    EXPECT_EQ(root->childAt(20, 20), overlay);
    delete root;
}

TEST_F(ViewControllerTest, RendererThatCannotBeMadeLeavesAWorkingWindow)
{
    auto controller = make(false);
    EXPECT_EQ(logCount(QStringLiteral("❌ Failed to initialize VideoRenderer.")), 1);
    EXPECT_EQ(controller->videoRenderer(), nullptr);
    EXPECT_EQ(events, (Events{"renderer", "setup(false)"}));
    auto frame = platform::VideoFrame::allocate(8, 8, platform::pixelformat::bgra, 32);
    controller->displayVideoFrame(frame, VideoColorMetadata{});
    controller->windowDidEnterFullScreen();
    controller->windowDidExitFullScreen();
    controller->prepareForTermination();
    EXPECT_EQ(dongle.releases, 1);
    delete controller->view();
}

TEST_F(ViewControllerTest, ResizeRepublishesTheWindowMetrics)
{
    auto controller = make();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(controller->view());
    window.resize(640, 360);
    window.show();
    QApplication::processEvents();
    window.resize(800, 450);
    QApplication::processEvents();
    const auto metrics = Metrics::formattedMetrics().join(u'\n');
    EXPECT_TRUE(metrics.contains(QStringLiteral("800x450"))) << metrics.toStdString();
    const QSize drawable = controller->videoSurface()->drawableSize();
    EXPECT_EQ(drawable.width(), static_cast<int>(800 * controller->videoSurface()->devicePixelRatioF()));
    EXPECT_TRUE(metrics.contains(QString::number(drawable.width()) + u'x' + QString::number(drawable.height())));
    EXPECT_EQ(controller->videoSurface()->geometry(), controller->view()->rect());
}

TEST_F(ViewControllerTest, TheSelectionToolsFollowFramesLayoutAndCommands)
{
    auto controller = make(false);
    events.clear();
    // Without a renderer a frame still reaches the text selection's change watch.
    auto frame = platform::VideoFrame::allocate(8, 8, platform::pixelformat::bgra, 32);
    controller->displayVideoFrame(frame, VideoColorMetadata{});
    ASSERT_EQ(textSelection.checkedFrames.size(), 1u);
    EXPECT_EQ(textSelection.checkedFrames.front(), frame);
    controller->view()->resize(640, 360);
    controller->view()->show();
    QApplication::processEvents();
    events.clear();
    controller->view()->resize(800, 450);
    QApplication::processEvents();
    EXPECT_EQ(events, (Events{"crop layout", "text layout"})) << "the outline first, then the words' check";
    events.clear();
    controller->startCropSelection();
    controller->clearCropSelection();
    EXPECT_EQ(events, (Events{"crop start", "crop clear"}));
    delete controller->view();
}

// The capture controller hands its notices to this view controller: they show over its own
// view, a new one in place of the one shown.
TEST_F(ViewControllerTest, TransientMessagesShowOverItsView)
{
    auto controller = make(false);
    QWidget* root = controller->view();
    root->resize(640, 360);
    root->show();
    controller->showTransientMessage(QStringLiteral("Screenshot saved"), 2.2);
    controller->showTransientMessage(QStringLiteral("Recording started"), 2.2);
    QApplication::processEvents();
    QList<TransientMessageView*> shown = root->findChildren<TransientMessageView*>();
    shown.removeIf([](const TransientMessageView* view) { return !view->isVisible(); });
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.front()->lines(), QStringList{QStringLiteral("Recording started")});
    delete root;
}

TEST_F(ViewControllerTest, CursorHidesAfterFiveIdleSecondsOnlyWhenAllowed)
{
    struct Case {
        const char* what;
        std::function<void(FakeCursor&, FakeTextSelection&)> condition;
        bool hidden;
    } cases[] = {
        {"all allow", [](FakeCursor&, FakeTextSelection&) {}, true},
        {"application inactive", [](FakeCursor& c, FakeTextSelection&) { c.appActive = false; }, false},
        {"window not key", [](FakeCursor& c, FakeTextSelection&) { c.key = false; }, false},
        {"crosshair", [](FakeCursor& c, FakeTextSelection&) { c.crosshair = true; }, false},
        {"text selection", [](FakeCursor&, FakeTextSelection& t) { t.active = true; }, false},
        {"pointer outside", [](FakeCursor& c, FakeTextSelection&) { c.inside = false; }, false},
    };
    for (const auto& c : cases) {
        cursor = FakeCursor{};
        textSelection.active = false;
        c.condition(cursor, textSelection);
        auto controller = make(false);
        clock.advance(4.9);
        EXPECT_FALSE(controller->isCursorHidden()) << c.what;
        clock.advance(0.2);
        EXPECT_EQ(controller->isCursorHidden(), c.hidden) << c.what;
        EXPECT_EQ(cursor.hides, c.hidden ? 1 : 0) << c.what;
        EXPECT_FALSE(controller->inactivityTimerActive()) << "no new timer until the mouse moves: " << c.what;
        if (c.hidden) {
            controller->mouseActivity();
            EXPECT_FALSE(controller->isCursorHidden());
            EXPECT_EQ(cursor.unhides, 1);
            EXPECT_EQ(logCount(QStringLiteral("Cursor unhidden on timer reset.")), 1);
        }
        delete controller->view();
    }
}

TEST_F(ViewControllerTest, ThePointerCaptureAndTheIdleTimerShareOneHiddenCursor)
{
    struct Case {
        const char* what;
        bool idleHiddenFirst;
    } cases[] = {{"captured while shown", false}, {"captured after the idle hide", true}};
    for (const auto& c : cases) {
        cursor = FakeCursor{};
        auto controller = make(false);
        if (c.idleHiddenFirst) {
            clock.advance(5.1);
            ASSERT_TRUE(controller->isCursorHidden()) << c.what;
        }
        controller->pointerCaptureChanged(true);
        EXPECT_TRUE(controller->isCursorHidden()) << c.what;
        EXPECT_EQ(cursor.hides, 1) << "one hide, whoever came first: " << c.what;
        EXPECT_FALSE(controller->inactivityTimerActive()) << c.what;

        // While captured the timer leaves the cursor alone.
        controller->mouseActivity();
        EXPECT_FALSE(controller->inactivityTimerActive()) << c.what;
        clock.advance(10);
        EXPECT_EQ(cursor.hides, 1) << c.what;
        EXPECT_EQ(cursor.unhides, 0) << c.what;

        // The release shows it; moves then count again.
        controller->pointerCaptureChanged(false);
        EXPECT_FALSE(controller->isCursorHidden()) << c.what;
        EXPECT_EQ(cursor.unhides, 1) << c.what;
        controller->mouseActivity();
        clock.advance(5.1);
        EXPECT_TRUE(controller->isCursorHidden()) << c.what;
        controller->mouseActivity();
        EXPECT_EQ(cursor.hides, cursor.unhides) << c.what;
        EXPECT_EQ(logCount(QStringLiteral("Cursor unhidden on timer reset.")), 1) << c.what;
        delete controller->view();
        Console::resetForTesting();
    }
}

TEST_F(ViewControllerTest, FocusLossReleasesInputsOnce)
{
    auto controller = make(false);
    events.clear();
    controller->windowDidResignKey();
    controller->appDidResignActive(); // the same loss, seen as the application's
    EXPECT_EQ(dongle.releases, 1);
    EXPECT_EQ(events.front(), "dismiss(true)") << "the text selection closes first";
    controller->windowDidBecomeKey();
    EXPECT_EQ(logCount(QStringLiteral("Window became key, resetting mouse inactivity logic.")), 1);
    controller->windowDidResignKey();
    EXPECT_EQ(dongle.releases, 2);
    delete controller->view();
}

TEST_F(ViewControllerTest, TerminationOrder)
{
    auto controller = make();
    events.clear();
    controller->prepareForTermination();
    EXPECT_EQ(events, (Events{"dismiss(false)", "release"}));
    EXPECT_FALSE(controller->inactivityTimerActive());
    controller->prepareForTermination();
    EXPECT_EQ(dongle.releases, 1) << "termination runs once";
    if (auto* renderer = controller->videoRenderer()) {
        const auto before = renderer->drawables().publishedCount();
        const int shownBefore = controller->videoSurface()->presentedCount();
        controller->displayVideoFrame(platform::VideoFrame::allocate(8, 8, platform::pixelformat::bgra, 32),
                                      VideoColorMetadata{});
        renderer->waitUntilIdle();
        EXPECT_EQ(renderer->drawables().publishedCount(), before) << "the renderer takes no frame after termination";
        EXPECT_EQ(controller->videoSurface()->presentedCount(), shownBefore);
    }
    QWidget* root = controller->view();
    controller.reset(); // the frame sink goes before the renderer
    delete root;
}

// A settings source whose read holds the draw until the test lets it go; every wait is
// bounded.
struct HangingDrawSnapshots final : RenderSnapshotSource {
    double sourceFPSSnapshot() const override { return 60; }
    RenderingSettings renderingSettingsSnapshot() const override
    {
        std::unique_lock guard(lock);
        entered = true;
        changed.notify_all();
        changed.wait_for(guard, std::chrono::seconds(10), [this] { return released; });
        return {};
    }
    EffectSettings effectSettingsSnapshot() const override
    {
        std::lock_guard guard(lock);
        left = true;
        changed.notify_all();
        return {};
    }
    bool waitFor(const bool& flag) const
    {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(10), [&flag] { return flag; });
    }
    void release()
    {
        std::lock_guard guard(lock);
        released = true;
        changed.notify_all();
    }
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    mutable bool entered = false;
    mutable bool left = false;
    bool released = false;
};

TEST_F(ViewControllerTest, TerminationWithADrawPastTheLimitStopsTheFramesReachingTheRenderer)
{
    // Static: the abandoned render thread may read it after the test.
    static HangingDrawSnapshots hanging;
    ViewController::RendererFactory factory = [](RenderSnapshotSource&, RenderHost& host) {
        auto context = QtRenderContext::create();
        return context ? VideoRenderer::create(std::move(context), hanging, host, {.shutdownTimeoutSeconds = 0.05})
                       : nullptr;
    };
    auto controller = std::make_unique<ViewController>(
        ViewController::Dependencies{services, dongle, textSelection, captureArea, cursor, factory});
    QWidget* root = controller->view();
    if (!controller->videoRenderer()) {
        controller.reset();
        delete root;
        GTEST_SKIP() << "no GL context on this display";
    }
    // The video's window draws once it is on screen.
    root->resize(64, 36);
    root->show();
    const auto shown = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!controller->videoSurface()->canTakePicture() && std::chrono::steady_clock::now() < shown)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(controller->videoSurface()->canTakePicture());
    const auto frame = platform::VideoFrame::allocate(8, 8, platform::pixelformat::bgra, 32);
    controller->displayVideoFrame(frame, VideoColorMetadata{});
    ASSERT_TRUE(hanging.waitFor(hanging.entered));
    controller->prepareForTermination();
    EXPECT_EQ(logCount(QStringLiteral("gave up waiting for a draw")), 1);
    // Capture still delivers while termination goes on, and the window still changes.
    for (int i = 0; i < 3; ++i) {
        controller->displayVideoFrame(frame, VideoColorMetadata{});
        controller->windowDidEnterFullScreen();
        controller->windowDidExitFullScreen();
    }
    EXPECT_EQ(controller->videoRenderer()->drawables().publishedCount(), 0u);
    EXPECT_EQ(controller->videoSurface()->presentedCount(), 0);
    // The stuck draw's context may be on the video's window: the surface outlives the view.
    QPointer<VideoSurface> surface = controller->videoSurface();
    controller.reset();
    delete root;
    ASSERT_TRUE(surface);
    EXPECT_FALSE(surface->isVisible());
    EXPECT_FALSE(surface->videoWindow()->isVisible());
    hanging.release();
    ASSERT_TRUE(hanging.waitFor(hanging.left));
}

} // namespace
} // namespace vidmira

namespace vidmira {
namespace {

TEST_F(ViewControllerTest, TheSurfaceShowsThePresentedPictureUpright)
{
    auto controller = make();
    if (!controller->videoRenderer())
        GTEST_SKIP() << "no GL context on this display";
    QWidget* root = controller->view();
    root->resize(160, 90);
    root->show();
    // Red above blue, on a frame of the surface's own shape.
    auto frame = platform::VideoFrame::allocate(160, 90, platform::pixelformat::bgra, 640);
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 160; ++x) {
            auto* pixel = frame->mutablePlane(0) + y * 640 + x * 4;
            const bool top = y < 45;
            pixel[0] = top ? 0 : 255;
            pixel[1] = 0;
            pixel[2] = top ? 255 : 0;
            pixel[3] = 255;
        }
    controller->displayVideoFrame(frame, VideoColorMetadata{});
    // What the screen shows there, as a user sees it.
    const auto shownAt = [&](int x, int y) {
        const QPoint at = root->mapToGlobal(QPoint(x, y));
        return QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), 1, 1).toImage().pixelColor(0, 0);
    };
    const auto upright = [&] {
        const QColor top = shownAt(80, 10);
        const QColor bottom = shownAt(80, 80);
        return top.red() > 200 && top.blue() < 50 && bottom.blue() > 200 && bottom.red() < 50;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!upright() && std::chrono::steady_clock::now() < deadline)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(upright()) << "top " << shownAt(80, 10).name().toStdString() << ", bottom "
                           << shownAt(80, 80).name().toStdString();
    EXPECT_GE(controller->videoSurface()->presentedCount(), 1);
    controller.reset();
    delete root;
}

} // namespace
} // namespace vidmira
