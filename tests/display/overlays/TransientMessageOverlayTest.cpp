#include "display/overlays/TransientMessageOverlay.h"
#include "display/overlays/TransientMessageView.h"
#include "tests/display/overlays/OverlayHost.h"

#include <QPointer>

#include <cstdlib>

using namespace vidmira;

namespace {

class TransientMessageOverlayTest : public vidmira::testing::OverlayHostTest {
protected:
    QString shownText() const
    {
        TransientMessageView* view = overlay.transientMessageView();
        return view ? view->lines().join('\n') : QString();
    }

    TransientMessageOverlay overlay{&host};
};

} // namespace

TEST_F(TransientMessageOverlayTest, ShownFullyForItsDurationThenFadesForAThirdOfASecondAndGoes)
{
    overlay.showTransientMessage("Watcher matched");
    QPointer<TransientMessageView> view = overlay.transientMessageView();
    ASSERT_TRUE(view);
    EXPECT_FALSE(view->isHidden());

    // Moments counted from the message, each checked a millisecond to either side of an edge.
    struct Step {
        double at;
        bool present;
        double minOpacity;
        double maxOpacity;
    };
    const Step steps[] = {
        {0.0, true, 1, 1},
        {2.199, true, 1, 1},       // fully shown until 2.2 s
        {2.201, true, 0.99, 1},    // then the fade starts
        {2.375, true, 0.4, 0.6},   // halfway through it
        {2.549, true, 0, 0.01},    // its last millisecond
        {2.551, false, 0, 0},      // 0.35 s after it started: gone
    };
    const double start = clock.uptime();
    for (const Step& step : steps) {
        clock.advance(start + step.at - clock.uptime());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(overlay.transientMessageView() != nullptr, step.present) << "at " << step.at;
        if (step.present) {
            EXPECT_GE(view->opacity(), step.minOpacity) << "at " << step.at;
            EXPECT_LE(view->opacity(), step.maxOpacity) << "at " << step.at;
        }
    }
    EXPECT_FALSE(view) << "the card is removed from the view tree";
}

TEST_F(TransientMessageOverlayTest, ANewMessageReplacesTheShownOrFadingOneAtOnceAndStaysItsFullTime)
{
    struct Case {
        const char* what;
        double secondMessageAfter; // seconds after the first message
    };
    const Case cases[] = {{"while shown", 1.0}, {"while fading", 2.2 + 0.2}};
    for (const Case& c : cases) {
        overlay.showTransientMessage("first");
        clock.advance(c.secondMessageAfter);
        QPointer<TransientMessageView> first = overlay.transientMessageView();
        ASSERT_TRUE(first) << c.what;

        overlay.showTransientMessage("second", 2.2);
        EXPECT_TRUE(first.isNull() || first->isHidden()) << c.what << ": the old card vanishes at once";
        EXPECT_EQ(shownText(), "second") << c.what;
        QPointer<TransientMessageView> second = overlay.transientMessageView();

        // The old fade, had one begun, must not take the new card with it.
        clock.advance(2.19);
        EXPECT_EQ(overlay.transientMessageView(), second.data()) << c.what;
        EXPECT_EQ(second->opacity(), 1.0) << c.what;
        clock.advance(0.01 + 0.35);
        EXPECT_EQ(overlay.transientMessageView(), nullptr) << c.what;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(host.findChildren<TransientMessageView*>().size(), 0) << c.what;
    }
}

TEST_F(TransientMessageOverlayTest, TheCardSitsAboveEveryOverlayAndFollowsTheHostsSize)
{
    auto* earlierOverlay = new QWidget(&host);
    earlierOverlay->show();
    overlay.showTransientMessage("line one\nline two\nline three");
    TransientMessageView* view = overlay.transientMessageView();
    ASSERT_TRUE(view);
    EXPECT_EQ(host.children().last(), view) << "stacked above every other child";
    EXPECT_EQ(view->lines(), QStringList({"line one", "line two"}));
    EXPECT_EQ(view->geometry().bottom() + 1, 720 - 64);
    EXPECT_LE(std::abs(2 * view->x() + view->width() - 1280), 1) << "centred";

    // Lines that fit are drawn whole, whatever fractions of a pixel their glyphs add up to.
    for (const char* message : {"Over the GL surface", "Watcher matched: the build finished", "i", "WWWW mmm\nl.l.l"}) {
        overlay.showTransientMessage(message);
        EXPECT_EQ(overlay.transientMessageView()->shownLines(), overlay.transientMessageView()->lines()) << message;
    }

    overlay.showTransientMessage(QString(400, 'x'));
    view = overlay.transientMessageView();
    EXPECT_EQ(view->width(), 1024) << "at most 80 % of the video's width";
    host.resize(640, 360);
    EXPECT_EQ(view->width(), 512);
    EXPECT_EQ(view->geometry().bottom() + 1, 360 - 64);
    ASSERT_EQ(view->shownLines().size(), 1) << "a long message stays on its line";
    EXPECT_TRUE(view->shownLines()[0].endsWith(QChar(0x2026))) << "and is cut at the card's edge";
}
