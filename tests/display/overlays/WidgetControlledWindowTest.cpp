#include "display/overlays/WidgetControlledWindow.h"
#include "display/overlays/WidgetWindowControlsTarget.h"
#include "platform/time/VirtualClock.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

using namespace vidmira;

namespace {

class WidgetControlledWindowTest : public ::testing::Test {
protected:
    WidgetControlledWindowTest()
    {
        widget.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        widget.setGeometry(80, 55, 1280, 720);
        widget.show();
    }

    int screenHeight() const { return QGuiApplication::primaryScreen()->geometry().height(); }

    platform::VirtualClock clock;
    platform::ScopedClock installed{clock};
    QWidget widget;
    WidgetControlledWindow window{&widget};
};

} // namespace

TEST_F(WidgetControlledWindowTest, FramesAreYUpFromThePrimaryScreensBottomEdge)
{
    const int h = screenHeight();
    EXPECT_EQ(window.frame(), (ScreenRect{80, double(h - 55 - 720), 1280, 720}));
    window.setFrame({32, 640.5, 360, 202.5});
    EXPECT_EQ(window.frame(), (ScreenRect{32, 640, 360, 203})) << "whole pixels, at once";
    clock.advance(WidgetControlledWindow::kFrameGlideSeconds);
    EXPECT_EQ(widget.geometry(), QRect(32, h - 843, 360, 203));
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(window.visibleScreenFrame(),
              (ScreenRect{double(available.x()), double(h - available.bottom() - 1), double(available.width()),
                          double(available.height())}));
}

TEST_F(WidgetControlledWindowTest, ANewFrameIsReachedInAQuarterSecondGlideThatANewerFrameTakesOver)
{
    const int h = screenHeight();
    const QRect start = widget.geometry();
    window.setFrame({0, 0, 640, 360});
    const QRect target(0, h - 360, 640, 360);
    EXPECT_EQ(widget.geometry(), start) << "the glide starts where the window stands";

    clock.advance(WidgetControlledWindow::kFrameGlideSeconds / 2);
    const QRect halfway = widget.geometry();
    EXPECT_LT(halfway.width(), start.width());
    EXPECT_GT(halfway.width(), target.width());

    // Back to the old frame from mid-glide: it starts from there, and ends exactly.
    window.setFrame(screenRectFromQt(start, WidgetControlledWindow::referenceBottom()));
    EXPECT_EQ(widget.geometry(), halfway);
    clock.advance(WidgetControlledWindow::kFrameGlideSeconds);
    EXPECT_EQ(widget.geometry(), start);

    // A hidden window has nothing to glide: its frame is set at once.
    widget.hide();
    window.setFrame({0, 0, 640, 360});
    EXPECT_EQ(widget.geometry(), target);
}

TEST_F(WidgetControlledWindowTest, FloatingSetsStaysOnTopWithoutHidingTheWindow)
{
    window.setFloating(true);
    EXPECT_TRUE(widget.isVisible());
    EXPECT_TRUE(widget.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    ASSERT_NE(widget.windowHandle(), nullptr);
    EXPECT_TRUE(widget.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(widget.windowFlags().testFlag(Qt::FramelessWindowHint)) << "other flags stay";
    window.setFloating(false);
    EXPECT_TRUE(widget.isVisible());
    EXPECT_FALSE(widget.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(widget.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(WidgetControlledWindowTest, FullScreenTogglesAndAWindowThatIsGoneIgnoresEveryCall)
{
    window.toggleFullScreen();
    EXPECT_TRUE(window.isFullScreen());
    window.toggleFullScreen();
    EXPECT_FALSE(window.isFullScreen());

    auto* doomed = new QWidget;
    WidgetControlledWindow gone(doomed);
    delete doomed;
    gone.minimize();
    gone.toggleFullScreen();
    gone.setFloating(true);
    gone.setFrame({0, 0, 10, 10});
    EXPECT_FALSE(gone.isFullScreen());
    EXPECT_EQ(gone.frame(), ScreenRect{});
    EXPECT_TRUE(gone.visibleScreenFrame().has_value()) << "the primary screen stands in";
}

TEST(WidgetWindowControlsTargetTest, AsksForTheMainWindowAtEachCallAndQuitsThroughTheCallback)
{
    QWidget first;
    QWidget second;
    QWidget* main = nullptr;
    int terminations = 0;
    WidgetWindowControlsTarget target([&main] { return main; }, [&terminations] { ++terminations; });

    EXPECT_EQ(target.mainDisplayWindow(), nullptr);
    main = &first;
    auto* window = dynamic_cast<WidgetControlledWindow*>(target.mainDisplayWindow());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->widget(), &first);
    main = &second;
    window = dynamic_cast<WidgetControlledWindow*>(target.mainDisplayWindow());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->widget(), &second);
    main = nullptr;
    EXPECT_EQ(target.mainDisplayWindow(), nullptr);

    target.requestTermination();
    EXPECT_EQ(terminations, 1);
}
