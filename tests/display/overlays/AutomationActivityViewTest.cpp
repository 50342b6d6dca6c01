#include "foundation/AppPreferences.h"
#include "automation/activity/AutomationActivitySource.h"
#include "display/overlays/AutomationActivityView.h"
#include "tests/display/overlays/OverlayHost.h"

#include <QPointer>

#include <vector>

using namespace vidmira;

namespace {

class FakeActivitySource final : public AutomationActivitySource {
public:
    bool isActive() const override { return active; }
    const std::optional<QString>& activityDescription() const override { return description; }
    void observeActivity(QObject* context, std::function<void()> changed) override
    {
        observers.emplace_back(context, std::move(changed));
    }

    void publish(bool isActive, std::optional<QString> text)
    {
        active = isActive;
        description = std::move(text);
        for (const auto& [context, changed] : observers) {
            if (context)
                changed();
        }
    }

    bool active = false;
    std::optional<QString> description;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> observers;
};

class AutomationActivityViewTest : public vidmira::testing::OverlayHostTest {
protected:
    AutomationActivityViewTest()
    {
        AppPreferences::installSharedForTesting(makeMemoryPreferencesStore());
        badge = new AutomationActivityView(&host, source, AppPreferences::shared());
    }
    ~AutomationActivityViewTest() override
    {
        delete badge;
        AppPreferences::installSharedForTesting(makeMemoryPreferencesStore());
    }

    // The service's news, then the end of the main thread's turn, when the badge follows.
    void publish(bool isActive, std::optional<QString> text)
    {
        source.publish(isActive, std::move(text));
        endTurn();
    }
    void endTurn() { QCoreApplication::sendPostedEvents(badge, QEvent::MetaCall); }

    FakeActivitySource source;
    AutomationActivityView* badge = nullptr;
};

// Counts the badge's shows.
struct ShowCounter final : QObject {
    bool eventFilter(QObject*, QEvent* event) override
    {
        shows += event->type() == QEvent::Show ? 1 : 0;
        return false;
    }
    int shows = 0;
};

} // namespace

TEST_F(AutomationActivityViewTest, ShownExactlyWhileActiveWithItsCaption)
{
    struct Case {
        bool active;
        std::optional<QString> description;
        bool shown;
        const char* caption;
    };
    const Case cases[] = {
        {true, QString("Streaming text"), true, "Streaming text"},
        {true, std::nullopt, true, "Automation"},
        {false, QString("Streaming text"), false, ""},
        {false, std::nullopt, false, ""},
    };
    for (const Case& c : cases) {
        publish(c.active, c.description);
        EXPECT_EQ(badge->isVisible(), c.shown) << c.caption;
        if (c.shown) {
            EXPECT_EQ(badge->shownCaption(), QString::fromUtf8(c.caption));
        }
    }
}

TEST_F(AutomationActivityViewTest, ACapsuleFourteenPointsFromTheTopRightAtMostHalfTheViewWide)
{
    publish(true, QString("Typing text"));
    const QRect natural = badge->geometry();
    EXPECT_EQ(natural.height(), 30);
    EXPECT_EQ(natural.top(), 14);
    EXPECT_EQ(natural.right() + 1, 1280 - 14);
    EXPECT_LT(natural.width(), 640);

    publish(true, QString(500, 'w'));
    EXPECT_EQ(badge->width(), 640);
    EXPECT_TRUE(badge->shownCaption().endsWith(QChar(0x2026))) << "cut to fit on its one line";
    host.resize(800, 450);
    EXPECT_EQ(badge->width(), 400);
    EXPECT_EQ(badge->geometry().right() + 1, 800 - 14);
    EXPECT_EQ(badge->height(), 30);
}

TEST_F(AutomationActivityViewTest, NeverShownWhileTheUserTurnedActivityOff)
{
    publish(true, QString("Pressing keys"));
    ASSERT_TRUE(badge->isVisible());
    AppPreferences::shared().setAutomationShowsActivity(false);
    EXPECT_FALSE(badge->isVisible());
    publish(true, QString("Clicking"));
    EXPECT_FALSE(badge->isVisible());
    AppPreferences::shared().setAutomationShowsActivity(true);
    EXPECT_TRUE(badge->isVisible());
}

TEST_F(AutomationActivityViewTest, AnActivityBegunAndEndedWithinOneTurnNeverShowsIt)
{
    ShowCounter counter;
    badge->installEventFilter(&counter);
    // A status request: the service begins and ends it before the main thread moves on.
    source.publish(true, QString("Reading status"));
    source.publish(false, std::nullopt);
    endTurn();
    EXPECT_FALSE(badge->isVisible());
    EXPECT_EQ(counter.shows, 0);
    // One that lasts past its turn shows once.
    publish(true, QString("Capturing frame"));
    EXPECT_TRUE(badge->isVisible());
    EXPECT_EQ(counter.shows, 1);
    badge->removeEventFilter(&counter);
}

TEST(AutomationBadgeCaptionTest, TheDescriptionOnOneLineElseAutomation)
{
    struct Case {
        std::optional<QString> description;
        const char* caption;
    };
    const Case cases[] = {
        {std::nullopt, "Automation"},
        {QString("Reading the screen"), "Reading the screen"},
        {QString(""), ""},
        {QString("Typing\nsecond line\r\nthird"), "Typing second line third"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(automationBadgeCaption(c.description), QString::fromUtf8(c.caption)) << c.caption;
}
