#include "foundation/Console.h"
#include "windowsizing/MainWindowGeometry.h"
#include "windowsizing/MainWindowSizing.h"
#include "platform/video/FourCharCode.h"
#include "platform/video/simulated/SimulatedFormats.h"
#include "tests/fakes/FakeDisplayWindows.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace vidmira {
namespace {

using testing::FakeDisplayWindows;

TEST(MainWindowGeometryTest, FitsTheModeToTheVisibleFrameWithoutEverEnlargingIt)
{
    struct Case {
        int width, height;
        QSizeF visible;
        std::optional<QSizeF> expected;
    };
    const Case cases[] = {
        {1920, 1080, {2560, 1415}, QSizeF(1920, 1080)},
        {1920, 1080, {1440, 875}, QSizeF(1440, 810)},
        {1280, 1024, {1440, 875}, QSizeF(1093, 875)},
        {640, 480, {1920, 1080}, QSizeF(640, 480)},  // small modes stay one point per pixel
        {1920, 1080, {1920, 1080}, QSizeF(1920, 1080)},
        {20000, 1, {1000, 800}, QSizeF(1000, 1)},    // a side that would scale to 0 stays 1
        {0, 1080, {1920, 1080}, std::nullopt},       // a mode without a side makes no window
        {1920, -1, {1920, 1080}, std::nullopt},
        {1920, 1080, {0, 0}, std::nullopt},          // nor does a screen without area
        {1920, 1080, {1920, 0.5}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::make_pair(c.width, c.height)));
        EXPECT_EQ(fittedContentSize(c.width, c.height, c.visible), c.expected);
    }
}

TEST(MainWindowGeometryTest, CentresInTheVisibleFrameAndConstrainsOnlyRealSizes)
{
    EXPECT_EQ(centredOrigin(QRectF(0, 25, 2560, 1415), QSizeF(1920, 1080)), QPointF(320, 192.5));
    EXPECT_EQ(centredOrigin(QRectF(100, 0, 1093, 875), QSizeF(1093, 875)), QPointF(100, 0));
    EXPECT_EQ(contentAspectRatio(1920, 1080), QSize(1920, 1080));
    EXPECT_EQ(contentAspectRatio(0, 1080), std::nullopt);
    EXPECT_EQ(mainWindowMinimumContentSize, QSize(320, 180));

    const QRectF screen(0, 0, 1920, 1080);
    EXPECT_EQ(usableVisibleFrame(screen, QRectF(0, 0, 800, 600)), screen);
    EXPECT_EQ(usableVisibleFrame(QRectF(0, 0, 0, 0), screen), screen);
    EXPECT_EQ(usableVisibleFrame(std::nullopt, screen), screen);
    EXPECT_EQ(usableVisibleFrame(QRectF(0, 0, 1920, 0), QRectF()), std::nullopt);
}

class MainWindowSizingTest : public ::testing::Test {
protected:
    void SetUp() override { Console::resetForTesting(); }

    static platform::CaptureFormatPtr mode(int width, int height)
    {
        return std::make_shared<platform::CaptureFormat>(platform::simulated::format(
            width, height, platform::pixelformat::yuyv, {platform::simulated::fixedRate(30)}));
    }

    // The log lines written since the start, without their stamps and source places.
    static QStringList messages()
    {
        QStringList result;
        for (const QString& line : Console::recentLogLines(15))
            result << line.section(QStringLiteral("] "), 2);
        return result;
    }

    static void runPosted()
    {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::sendPostedEvents();
    }

    std::shared_ptr<FakeDisplayWindows> windows = std::make_shared<FakeDisplayWindows>();
    MainWindowSizing sizing{windows};
};

TEST_F(MainWindowSizingTest, ResizesOnTheNextTurnThenCentresConstrainsAndFocuses)
{
    auto window = windows->add(true);
    window->screen = QRectF(0, 0, 1440, 875);
    sizing.resizeWindow(mode(1920, 1080));
    EXPECT_TRUE(window->calls.isEmpty()) << "the resize waits for the main queue";
    runPosted();
    EXPECT_EQ(window->calls, QStringList({"size 1440x810", "origin 0,32.5", "aspect 1920:1080", "min 320x180", "key",
                                          "first responder"}));
    EXPECT_EQ(messages(), QStringList({"🪟 Resized window to fit video: 1440x810, screen max: 1440x875",
                                       "🔑 Made window key and set first responder."}));
}

TEST_F(MainWindowSizingTest, AWindowOfTheRightSizeIsOnlyMovedConstrainedAndFocused)
{
    auto window = windows->add(true, {10, 10, 1920, 1080});
    window->screen = QRectF(0, 25, 2560, 1415);
    sizing.resizeWindow(mode(1920, 1080));
    runPosted();
    EXPECT_EQ(window->calls,
              QStringList({"origin 320,192.5", "aspect 1920:1080", "min 320x180", "key", "first responder"}));
    EXPECT_EQ(messages(), QStringList({"🔑 Made window key and set first responder."}));
}

TEST_F(MainWindowSizingTest, WhatStopsAResizeIsLoggedAndChangesNothing)
{
    struct Case {
        const char* name;
        bool fullScreen;
        std::optional<QRectF> screen;
        std::optional<QRectF> mainScreen;
        int width;
        QString message;
    };
    const Case cases[] = {
        {"full screen", true, QRectF(0, 0, 1920, 1080), std::nullopt, 1920,
         "💨 Skipping window resize (currently in fullscreen mode)."},
        {"no screen", false, std::nullopt, std::nullopt, 1920, "❌ No screen found for window."},
        {"screen without area", false, QRectF(0, 0, 0, 0), QRectF(0, 0, 0, 0), 1920, "❌ No screen found for window."},
        {"mode without width", false, QRectF(0, 0, 1920, 1080), std::nullopt, 0,
         "❌ The active format has no size to fit the window to: 0x1080."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Console::resetForTesting();
        windows->list.clear();
        windows->mainScreen = c.mainScreen;
        auto window = windows->add(true);
        window->fullScreen = c.fullScreen;
        window->screen = c.screen;
        sizing.resizeWindow(mode(c.width, 1080));
        runPosted();
        EXPECT_TRUE(window->calls.isEmpty()) << window->calls.join(", ").toStdString();
        EXPECT_EQ(messages(), QStringList({c.message}));
    }
}

TEST_F(MainWindowSizingTest, AWindowWithoutScreenUsesTheMainScreen)
{
    windows->mainScreen = QRectF(0, 0, 1280, 720);
    auto window = windows->add(true, {0, 0, 1280, 720});
    sizing.resizeWindow(mode(1920, 1080));
    runPosted();
    EXPECT_EQ(window->calls.first(), "aspect 1920:1080");
}

TEST_F(MainWindowSizingTest, WithoutFormatOrWindowEveryOperationOnlyLogs)
{
    sizing.resizeWindow(nullptr);
    sizing.applyConstraints(nullptr);
    sizing.applyConstraints(mode(1920, 1080));
    sizing.resizeWindow(mode(1920, 1080));
    sizing.ensureKeyAndFirstResponder();
    runPosted();
    EXPECT_EQ(messages(), QStringList({"❌ No active format available to resize the window.",
                                       "❌ No active format available to resize the window.",
                                       "❌ No window available to resize.", "❌ No window available to resize.",
                                       "❌ Could not make window key (may be borderless or non-key window)."}));
    MainWindowSizing withoutWindows;
    EXPECT_EQ(withoutWindows.mainDisplayWindow(), nullptr);
}

TEST_F(MainWindowSizingTest, TheMainWindowIsTheFirstVisibleMainWindowElseAnyVisibleWindow)
{
    auto settings = windows->add(false);
    auto hiddenMain = windows->add(true);
    auto main = windows->add(true);
    hiddenMain->visible = false;
    EXPECT_EQ(sizing.mainDisplayWindow(), main);
    main->minimised = true; // minimised or hidden: the settings window stands in
    EXPECT_EQ(sizing.mainDisplayWindow(), settings);
    sizing.ensureKeyAndFirstResponder();
    runPosted();
    EXPECT_TRUE(main->calls.isEmpty()) << "a minimised main window is not brought back";
    EXPECT_EQ(settings->calls, QStringList({"key", "first responder"}));
    main->visible = false;
    settings->visible = false;
    EXPECT_EQ(sizing.mainDisplayWindow(), nullptr);
}

TEST_F(MainWindowSizingTest, AModeWithoutSizeSetsTheMinimumButNoAspectRatio)
{
    auto window = windows->add(true);
    sizing.applyConstraints(mode(0, 0));
    EXPECT_EQ(window->calls, QStringList({"min 320x180"}));
}

TEST_F(MainWindowSizingTest, AWindowThatCannotBecomeKeyKeepsItsFocus)
{
    auto window = windows->add(false);
    window->mayBecomeKey = false;
    sizing.ensureKeyAndFirstResponder();
    EXPECT_TRUE(messages().isEmpty()) << "focus always goes through the main queue";
    runPosted();
    EXPECT_TRUE(window->calls.isEmpty());
    EXPECT_EQ(messages(), QStringList({"❌ Could not make window key (may be borderless or non-key window)."}));
}

} // namespace
} // namespace vidmira
