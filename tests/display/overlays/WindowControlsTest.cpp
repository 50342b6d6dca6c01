#include "display/overlays/ControlButton.h"
#include "display/overlays/WindowControls.h"
#include "tests/display/overlays/FakeControlledWindow.h"
#include "tests/display/overlays/LogMessages.h"
#include "tests/display/overlays/OverlayHost.h"

using namespace vidmira;
using vidmira::testing::FakeWindowControlsTarget;

namespace {

class WindowControlsTest : public vidmira::testing::OverlayHostTest {
protected:
    WindowControlsTest() { Console::resetForTesting(); }
    ~WindowControlsTest() override { Console::resetForTesting(); }

    ControlButton* button(WindowControl control) { return controls.button(control); }

    FakeWindowControlsTarget target;
    PipState pip;
    WindowControls controls{&host, target, pip};
};

} // namespace

TEST_F(WindowControlsTest, APillOfFourButtonsTenPointsFromTheTopLeftCorner)
{
    EXPECT_EQ(controls.geometry(), QRect(12, 10, 156, 50)) << "centred in its 160 × 50 area";
    int expectedX = 14;
    for (WindowControl control : kWindowControlOrder) {
        EXPECT_EQ(button(control)->geometry(), QRect(expectedX, 12, 26, 26));
        expectedX += 26 + 8;
    }
    host.resize(640, 360);
    EXPECT_EQ(controls.geometry(), QRect(12, 10, 156, 50));
}

TEST_F(WindowControlsTest, FadesInOverHalfASecondOnHoverAndVanishesAtOnce)
{
    EXPECT_EQ(controls.barOpacity(), 0.0);
    hover(&controls, true);
    EXPECT_TRUE(controls.isHovering());
    clock.advance(0.25);
    EXPECT_GT(controls.barOpacity(), 0.4);
    EXPECT_LT(controls.barOpacity(), 0.6);
    clock.advance(0.25);
    EXPECT_EQ(controls.barOpacity(), 1.0);

    hover(&controls, false);
    EXPECT_EQ(controls.barOpacity(), 0.0);

    // Leaving mid-fade stops the fade, which must not bring the bar back later.
    hover(&controls, true);
    clock.advance(0.2);
    hover(&controls, false);
    clock.advance(1.0);
    EXPECT_EQ(controls.barOpacity(), 0.0);
}

TEST_F(WindowControlsTest, AButtonsGlyphFadesOnItsOwnHoverButNeverOnADisabledButton)
{
    hover(&controls, true);
    ControlButton* quit = button(WindowControl::quit);
    hover(quit, true);
    clock.advance(0.25);
    EXPECT_EQ(quit->glyphOpacity(), 1.0);
    EXPECT_EQ(button(WindowControl::minimize)->glyphOpacity(), 0.0);
    hover(quit, false);
    clock.advance(0.125);
    EXPECT_GT(quit->glyphOpacity(), 0.3);
    clock.advance(0.125);
    EXPECT_EQ(quit->glyphOpacity(), 0.0);

    target.window.fullScreen = true;
    hover(&controls, false);
    hover(&controls, true);
    ControlButton* minimize = button(WindowControl::minimize);
    ASSERT_TRUE(minimize->look().disabled);
    hover(minimize, true);
    clock.advance(0.5);
    EXPECT_FALSE(minimize->isHovering());
    EXPECT_EQ(minimize->glyphOpacity(), 0.0);
}

TEST_F(WindowControlsTest, TheStateIsReadAgainWhenThePointerEnters)
{
    auto toolTips = [this] {
        QStringList tips;
        for (WindowControl control : kWindowControlOrder)
            tips << button(control)->toolTip();
        return tips;
    };
    EXPECT_EQ(toolTips(), QStringList({"Close the app", "Minimize window", "Toggle fullscreen mode",
                                       "Shrink to Picture-in-Picture"}));

    // Changes while the bar is hidden show once the pointer comes back.
    pip.isInPipMode = true;
    target.window.fullScreen = true;
    EXPECT_EQ(toolTips()[3], "Shrink to Picture-in-Picture");
    hover(&controls, true);
    EXPECT_EQ(toolTips(), QStringList({"Close the app", "Minimize not available in fullscreen",
                                       "Toggle fullscreen mode", "Picture-in-Picture not available in fullscreen"}));
    hover(&controls, false);
    target.window.fullScreen = false;
    hover(&controls, true);
    EXPECT_EQ(toolTips()[3], "Restore from PiP");
    EXPECT_EQ(button(WindowControl::pictureInPicture)->look().glyph, OverlayGlyph::pipExit);

    // Without a window the controls count as not in full screen.
    target.hasWindow = false;
    hover(&controls, false);
    hover(&controls, true);
    EXPECT_EQ(toolTips()[1], "Minimize window");
}

TEST_F(WindowControlsTest, ClicksActOnTheMainWindowAsItsStateAllows)
{
    struct Case {
        const char* what;
        WindowControl control;
        bool hasWindow;
        bool fullScreen;
        int terminations;
        int minimizes;
        int fullScreenToggles;
        bool entersPip;
        bool logsZoom;
    };
    const Case cases[] = {
        {"quit", WindowControl::quit, true, false, 1, 0, 0, false, false},
        {"quit without a window", WindowControl::quit, false, false, 1, 0, 0, false, false},
        {"minimise", WindowControl::minimize, true, false, 0, 1, 0, false, false},
        {"minimise in full screen", WindowControl::minimize, true, true, 0, 0, 0, false, false},
        {"minimise without a window", WindowControl::minimize, false, false, 0, 0, 0, false, false},
        {"full screen", WindowControl::fullScreen, true, false, 0, 0, 1, false, true},
        {"leave full screen", WindowControl::fullScreen, true, true, 0, 0, 1, false, true},
        {"full screen without a window", WindowControl::fullScreen, false, false, 0, 0, 0, false, true},
        {"picture-in-picture", WindowControl::pictureInPicture, true, false, 0, 0, 0, true, false},
        {"picture-in-picture in full screen", WindowControl::pictureInPicture, true, true, 0, 0, 0, false, false},
        {"picture-in-picture without a window", WindowControl::pictureInPicture, false, false, 0, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        FakeWindowControlsTarget fresh;
        fresh.hasWindow = c.hasWindow;
        fresh.window.fullScreen = c.fullScreen;
        PipState state;
        Console::resetForTesting();
        WindowControls bar(&host, fresh, state);
        // A disabled look does not stop the click; the action checks the state itself.
        bar.button(c.control)->click();
        EXPECT_EQ(fresh.terminations, c.terminations) << c.what;
        EXPECT_EQ(fresh.window.minimizes, c.minimizes) << c.what;
        EXPECT_EQ(fresh.window.fullScreenToggles, c.fullScreenToggles) << c.what;
        EXPECT_EQ(state.isInPipMode, c.entersPip) << c.what;
        EXPECT_EQ(vidmira::testing::loggedMessages().contains("fullscreen zoom button clicked"), c.logsZoom) << c.what;
    }
}

TEST_F(WindowControlsTest, ThePipButtonGoesIntoTheCornerAndBack)
{
    button(WindowControl::pictureInPicture)->click();
    EXPECT_TRUE(pip.isInPipMode);
    EXPECT_EQ(target.window.currentFrame, (ScreenRect{32, 640.5, 360, 202.5}));
    EXPECT_TRUE(target.window.floating);
    button(WindowControl::pictureInPicture)->click();
    EXPECT_FALSE(pip.isInPipMode);
    EXPECT_EQ(target.window.currentFrame, (ScreenRect{80, 100, 1280, 720}));
    EXPECT_FALSE(target.window.floating);
}
