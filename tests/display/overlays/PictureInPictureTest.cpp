#include "display/overlays/PictureInPicture.h"
#include "tests/display/overlays/FakeControlledWindow.h"
#include "tests/display/overlays/LogMessages.h"

#include <gtest/gtest.h>

using namespace vidmira;
using vidmira::testing::FakeControlledWindow;
using vidmira::testing::loggedMessages;

namespace {

class PictureInPictureTest : public ::testing::Test {
protected:
    void SetUp() override { Console::resetForTesting(); }
    void TearDown() override { Console::resetForTesting(); }

    FakeControlledWindow window;
    PipState state;
};

} // namespace

TEST_F(PictureInPictureTest, EnteringSavesTheFrameFloatsInTheNearestCornerAndLogsFiveLines)
{
    pipWindowToNearestCorner(&window, state);

    EXPECT_TRUE(state.isInPipMode);
    EXPECT_EQ(state.previousWindowFrame, (ScreenRect{80, 100, 1280, 720}));
    EXPECT_EQ(window.currentFrame, (ScreenRect{32, 640.5, 360, 202.5}));
    EXPECT_TRUE(window.floating);
    const QStringList messages = loggedMessages();
    ASSERT_EQ(messages.size(), 5);
    EXPECT_TRUE(messages[0].startsWith("PiP: Candidate bottom-left center (212.0, 133.25)"));
    EXPECT_EQ(messages[4], "PiP: Moving to top-left at origin (32.0, 640.5) (center (212.0, 741.75))");
}

TEST_F(PictureInPictureTest, LeavingRestoresTheSavedFrameSilentlyEvenAfterTheWindowWasMoved)
{
    pipWindowToNearestCorner(&window, state);
    window.currentFrame = {500, 500, 400, 225}; // moved and resized meanwhile: the state stays
    Console::resetForTesting();

    pipWindowToNearestCorner(&window, state);

    EXPECT_FALSE(state.isInPipMode);
    EXPECT_FALSE(state.previousWindowFrame.has_value());
    EXPECT_EQ(window.currentFrame, (ScreenRect{80, 100, 1280, 720}));
    EXPECT_FALSE(window.floating);
    EXPECT_TRUE(loggedMessages().isEmpty());

    // And in again from where it now stands.
    pipWindowToNearestCorner(&window, state);
    EXPECT_TRUE(state.isInPipMode);
}

TEST_F(PictureInPictureTest, NothingChangesWithoutAWindowAScreenASavedFrameOrAnArea)
{
    struct Case {
        const char* what;
        bool hasWindow;
        std::optional<ScreenRect> visible;
        PipState before;
        ScreenRect frame;
    };
    const ScreenRect normal{80, 100, 1280, 720};
    const Case cases[] = {
        {"no window", false, ScreenRect{0, 0, 1440, 875}, {}, normal},
        {"no screen, entering", true, std::nullopt, {}, normal},
        {"no screen, leaving", true, std::nullopt, {true, ScreenRect{1, 2, 3, 4}}, normal},
        {"in the state without a saved frame", true, ScreenRect{0, 0, 1440, 875}, {true, std::nullopt}, normal},
        {"a window without height", true, ScreenRect{0, 0, 1440, 875}, {}, {80, 100, 1280, 0}},
        {"a screen without width", true, ScreenRect{0, 0, 0, 875}, {}, normal},
    };
    for (const Case& c : cases) {
        Console::resetForTesting();
        FakeControlledWindow fake;
        fake.visible = c.visible;
        fake.currentFrame = c.frame;
        PipState pip = c.before;
        pipWindowToNearestCorner(c.hasWindow ? &fake : nullptr, pip);
        EXPECT_EQ(pip.isInPipMode, c.before.isInPipMode) << c.what;
        EXPECT_EQ(pip.previousWindowFrame, c.before.previousWindowFrame) << c.what;
        EXPECT_TRUE(fake.framesSet.empty()) << c.what;
        EXPECT_EQ(fake.floatingChanges, 0) << c.what;
        EXPECT_TRUE(loggedMessages().isEmpty()) << c.what;
    }
}
