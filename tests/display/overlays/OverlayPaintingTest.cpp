#include "foundation/AppPreferences.h"
#include "automation/activity/AutomationActivitySource.h"
#include "display/overlays/AutomationActivityView.h"
#include "display/overlays/ControlButton.h"
#include "display/overlays/TransientMessageOverlay.h"
#include "display/overlays/WindowControls.h"
#include "tests/display/overlays/FakeControlledWindow.h"
#include "tests/display/overlays/OverlayHost.h"

#include <QImage>

#include <cstdlib>

using namespace vidmira;

namespace {

class ActiveSource final : public AutomationActivitySource {
public:
    bool isActive() const override { return true; }
    const std::optional<QString>& activityDescription() const override { return description; }
    void observeActivity(QObject*, std::function<void()>) override {}

    std::optional<QString> description = QString("Typing text");
};

// The overlays drawn over a white picture, read back pixel by pixel.
class OverlayPaintingTest : public vidmira::testing::OverlayHostTest {
protected:
    OverlayPaintingTest()
    {
        AppPreferences::installSharedForTesting(makeMemoryPreferencesStore());
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, Qt::white);
        host.setPalette(palette);
        host.setAutoFillBackground(true);
    }
    ~OverlayPaintingTest() override { AppPreferences::installSharedForTesting(makeMemoryPreferencesStore()); }

    QColor pixel(QPoint at) { return host.grab().toImage().pixelColor(at); }

    // Black at the given opacity over white.
    static int overWhite(double blackAlpha) { return int(std::lround(255 * (1 - blackAlpha))); }

    static void expectGrey(const QColor& color, int level, const char* what)
    {
        EXPECT_LE(std::abs(color.red() - level), 3) << what << ": " << color.name().toStdString();
        EXPECT_LE(std::abs(color.green() - level), 3) << what;
        EXPECT_LE(std::abs(color.blue() - level), 3) << what;
    }
};

} // namespace

TEST_F(OverlayPaintingTest, TheControlsAreInvisibleUntilHoveredThenAHalfBlackPillWithDiscsAndGlyphs)
{
    vidmira::testing::FakeWindowControlsTarget target;
    PipState pip;
    WindowControls controls(&host, target, pip);
    const QPoint pillEnd(12 + 6, 35);
    const QPoint quitCentre(12 + 14 + 13, 35);
    const QPoint quitDiscEdge(12 + 14 + 3, 35);

    expectGrey(pixel(pillEnd), 255, "hidden pill");
    expectGrey(pixel(quitCentre), 255, "hidden disc");

    hover(&controls, true);
    clock.advance(WindowControls::kFadeInSeconds);
    expectGrey(pixel(pillEnd), overWhite(0.5), "shown pill");
    EXPECT_EQ(pixel(quitDiscEdge), QColor(255, 59, 48)) << "the red disc, no glyph yet";
    EXPECT_EQ(pixel(quitCentre), QColor(255, 59, 48));

    hover(controls.button(WindowControl::quit), true);
    clock.advance(ControlButton::kGlyphFadeSeconds);
    const QColor glyph = pixel(quitCentre); // where the cross's strokes meet
    EXPECT_LE(std::abs(glyph.red() - 102), 3) << glyph.name().toStdString();
    EXPECT_LE(std::abs(glyph.green() - 24), 3);
    EXPECT_LE(std::abs(glyph.blue() - 19), 3);

    hover(&controls, false);
    expectGrey(pixel(pillEnd), 255, "gone at once");
}

TEST_F(OverlayPaintingTest, TheBadgeAndTheMessageCardAreBlackAtSeventyTwoPercent)
{
    ActiveSource source;
    AutomationActivityView badge(&host, source, AppPreferences::shared());
    expectGrey(pixel(badge.geometry().topLeft() + QPoint(6, 15)), overWhite(0.72), "badge");

    TransientMessageOverlay messages(&host);
    messages.showTransientMessage("Watcher matched");
    const QRect card = messages.transientMessageView()->geometry();
    const QPoint inside = card.topLeft() + QPoint(5, card.height() / 2);
    expectGrey(pixel(inside), overWhite(0.72), "message card");
    clock.advance(TransientMessageOverlay::kDefaultDuration);
    clock.advance(TransientMessageOverlay::kFadeSeconds / 2);
    expectGrey(pixel(inside), overWhite(0.72 * 0.5), "message card halfway through its fade");
}
