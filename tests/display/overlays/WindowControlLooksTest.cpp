#include "display/overlays/WindowControlLooks.h"

#include <gtest/gtest.h>

using namespace vidmira;

TEST(WindowControlLooksTest, EachButtonInEachWindowState)
{
    struct Case {
        WindowControl control;
        bool fullScreen;
        bool inPip;
        OverlayGlyph glyph;
        const char* toolTip;
        bool disabled;
        float alpha;
    };
    const Case cases[] = {
        {WindowControl::quit, false, false, OverlayGlyph::xmark, "Close the app", false, 1},
        {WindowControl::quit, true, true, OverlayGlyph::xmark, "Close the app", false, 1},
        {WindowControl::minimize, false, true, OverlayGlyph::minus, "Minimize window", false, 1},
        {WindowControl::minimize, true, false, OverlayGlyph::minus, "Minimize not available in fullscreen", true, 0.3f},
        {WindowControl::fullScreen, false, false, OverlayGlyph::zoomIcon, "Toggle fullscreen mode", false, 1},
        {WindowControl::fullScreen, true, false, OverlayGlyph::zoomIcon, "Toggle fullscreen mode", false, 1},
        {WindowControl::pictureInPicture, false, false, OverlayGlyph::pipEnter, "Shrink to Picture-in-Picture", false, 1},
        {WindowControl::pictureInPicture, false, true, OverlayGlyph::pipExit, "Restore from PiP", false, 1},
        {WindowControl::pictureInPicture, true, false, OverlayGlyph::pipEnter,
         "Picture-in-Picture not available in fullscreen", true, 0.3f},
        {WindowControl::pictureInPicture, true, true, OverlayGlyph::pipExit,
         "Picture-in-Picture not available in fullscreen", true, 0.3f},
    };
    for (const Case& c : cases) {
        const ControlButtonLook look = controlButtonLook(c.control, c.fullScreen, c.inPip);
        const std::string what = std::string(c.toolTip) + (c.fullScreen ? " (full screen)" : "");
        EXPECT_EQ(look.glyph, c.glyph) << what;
        EXPECT_EQ(look.toolTip, QString::fromUtf8(c.toolTip)) << what;
        EXPECT_EQ(look.disabled, c.disabled) << what;
        EXPECT_NEAR(look.fill.alphaF(), c.alpha, 1e-3) << what;
    }
    // The colours, leading to trailing: red, yellow, green, blue.
    EXPECT_EQ(controlButtonLook(WindowControl::quit, false, false).fill, QColor(255, 59, 48));
    EXPECT_EQ(controlButtonLook(WindowControl::minimize, false, false).fill, QColor(255, 204, 0));
    EXPECT_EQ(controlButtonLook(WindowControl::fullScreen, false, false).fill, QColor(40, 205, 65));
    EXPECT_EQ(controlButtonLook(WindowControl::pictureInPicture, false, false).fill, QColor(0, 122, 255));
}

TEST(WindowControlLooksTest, GlyphColourIsTheFillSixtyPercentOfTheWayToBlack)
{
    struct Case {
        QColor fill;
        QColor glyph;
    };
    const Case cases[] = {
        {QColor(255, 59, 48), QColor::fromRgbF(0.4f, 59 / 255.f * 0.4f, 48 / 255.f * 0.4f, 1)},
        {QColor(0, 0, 0), QColor(0, 0, 0)},
        // Translucent fills blend their alpha towards black's opaque alpha too.
        {QColor::fromRgbF(1, 1, 1, 0.3f), QColor::fromRgbF(0.4f, 0.4f, 0.4f, 0.72f)},
        {QColor(), QColor(0, 0, 0)},
    };
    for (const Case& c : cases) {
        const QColor glyph = glyphColor(c.fill);
        EXPECT_NEAR(glyph.redF(), c.glyph.redF(), 1e-3) << c.fill.name().toStdString();
        EXPECT_NEAR(glyph.greenF(), c.glyph.greenF(), 1e-3);
        EXPECT_NEAR(glyph.blueF(), c.glyph.blueF(), 1e-3);
        EXPECT_NEAR(glyph.alphaF(), c.glyph.alphaF(), 1e-3);
    }
}
