#include "display/overlays/PipPlacement.h"
#include "display/overlays/ScreenGeometry.h"
#include "tests/support/LocaleGuard.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace vidmira;

namespace {

const ScreenRect kVisible{0, 0, 1440, 875};
const ScreenRect kWindow{80, 100, 1280, 720}; // centre (720, 460)

} // namespace

TEST(PipPlacementTest, WorkedExampleGoesTopLeftWithTheseCandidateLines)
{
    vidmira::testing::GermanLocale german; // number text must not follow the locale
    const PipPlacement plan = planPipPlacement(kVisible, kWindow);
    EXPECT_EQ(plan.width, 360.0);
    EXPECT_EQ(plan.height, 202.5);

    QStringList lines;
    for (const PipCandidate& candidate : plan.candidates)
        lines << candidateLogLine(candidate);
    lines << movingLogLine(plan.target());
    EXPECT_EQ(lines, QStringList({
                         "PiP: Candidate bottom-left center (212.0, 133.25) distance 604.0112271307546",
                         "PiP: Candidate bottom-right center (1228.0, 133.25) distance 604.0112271307546",
                         "PiP: Candidate top-left center (212.0, 741.75) distance 580.9019387986237",
                         "PiP: Candidate top-right center (1228.0, 741.75) distance 580.9019387986237",
                         "PiP: Moving to top-left at origin (32.0, 640.5) (center (212.0, 741.75))",
                     }));
    EXPECT_EQ(plan.frame(), (ScreenRect{32, 640.5, 360, 202.5}));
}

TEST(PipPlacementTest, TheCornerOnTheSideOfTheWindowCentreWinsAndTiesKeepTheEarlierCorner)
{
    struct Case {
        const char* what;
        ScreenRect visible;
        ScreenRect window;
        const char* corner;
        ScreenRect frame;
    };
    // A 1000 × 800 screen: w = 250; a 2:1 window gives h = 125.
    const ScreenRect screen{0, 0, 1000, 800};
    const Case cases[] = {
        {"below left", screen, {0, 0, 200, 100}, "bottom-left", {32, 32, 250, 125}},
        {"below right", screen, {800, 0, 200, 100}, "bottom-right", {718, 32, 250, 125}},
        {"above left", screen, {0, 700, 200, 100}, "top-left", {32, 643, 250, 125}},
        {"above right", screen, {700, 600, 200, 100}, "top-right", {718, 643, 250, 125}},
        {"dead centre: all four tie", screen, {400, 350, 200, 100}, "bottom-left", {32, 32, 250, 125}},
        {"centred above: the two top corners tie", screen, {400, 600, 200, 100}, "top-left", {32, 643, 250, 125}},
        {"centred right: the two right corners tie", screen, {750, 350, 200, 100}, "bottom-right",
         {718, 32, 250, 125}},
        {"a screen whose usable part starts off the origin", {100, 40, 1000, 800}, {900, 700, 200, 100},
         "top-right", {818, 683, 250, 125}},
    };
    for (const Case& c : cases) {
        const PipPlacement plan = planPipPlacement(c.visible, c.window);
        EXPECT_EQ(plan.target().name, QString::fromLatin1(c.corner)) << c.what;
        EXPECT_EQ(plan.frame(), c.frame) << c.what;
    }
}

TEST(ScreenGeometryTest, QtRectanglesTurnIntoYUpAndBackExactly)
{
    struct Case {
        QRect qt;
        int referenceBottom;
        ScreenRect up;
    };
    const Case cases[] = {
        {{80, 55, 1280, 720}, 875, {80, 100, 1280, 720}},
        {{0, 0, 1920, 1080}, 1080, {0, 0, 1920, 1080}},
        // A second screen above the primary one has negative y-down and large y-up values.
        {{0, -1080, 1920, 1080}, 1080, {0, 1080, 1920, 1080}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(screenRectFromQt(c.qt, c.referenceBottom), c.up);
        EXPECT_EQ(qtRectFromScreen(c.up, c.referenceBottom), c.qt);
    }
    // Half points round by their edges: the worked example's corner frame on a 875-high screen.
    EXPECT_EQ(qtRectFromScreen({32, 640.5, 360, 202.5}, 875), QRect(32, 32, 360, 203));
}
