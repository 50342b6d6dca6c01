#include "ui/AboutContent.h"
#include "ui/ApplicationMenuModel.h"

#include <gtest/gtest.h>

namespace vidmira::ui {
namespace {

struct RecordedViewActions : ViewMenuActions {
    std::vector<QString> calls;
    void setEnhancedUpscaling(bool on) override { calls.push_back(QStringLiteral("upscaling %1").arg(on)); }
    void setSharpeningStrength(int level) override { calls.push_back(QStringLiteral("sharpening %1").arg(level)); }
    void setMetricsOverlay(bool on) override { calls.push_back(QStringLiteral("metrics %1").arg(on)); }
    void setDisplayEffects(bool on) override { calls.push_back(QStringLiteral("effects %1").arg(on)); }
};

TEST(ViewMenuModel, DisplayOptionsFollowThePublishedState)
{
    RecordedViewActions actions;
    for (const ViewMenuState& state : {ViewMenuState{false, 0, false}, ViewMenuState{true, 2, true}}) {
        const MenuItems items = viewMenuItems(state, actions);
        ASSERT_EQ(items.size(), 5u);
        EXPECT_EQ(items[0].title, "Enhanced Upscaling");
        EXPECT_EQ(items[0].checked, state.metalFXEnabled);
        EXPECT_EQ(items[1].title, "Image Sharpening");
        ASSERT_EQ(items[1].children.size(), 4u);
        for (int level = 0; level < 4; ++level) {
            EXPECT_EQ(items[1].children[level].title, sharpeningLevelTitles[level]);
            EXPECT_EQ(items[1].children[level].checked, level == state.sharpeningStrength);
        }
        EXPECT_EQ(items[2].title, "Metrics Overlay");
        EXPECT_EQ(items[2].checked, state.metricsOverlayEnabled);
        EXPECT_EQ(items[4].kind, MenuItem::Kind::separator);
    }
    EXPECT_EQ(sharpeningLevelTitles, (QStringList{"Off", "Low", "Medium", "High"}));
}

TEST(ViewMenuModel, TogglesAskForTheNewValueAndTheCurrentLevelStaysOn)
{
    RecordedViewActions actions;
    const MenuItems items = viewMenuItems({.metalFXEnabled = true, .sharpeningStrength = 1}, actions);
    items[0].action(false);
    items[1].children[1].action(false); // the level that is on: nothing
    items[1].children[3].action(true);
    items[2].action(true);
    EXPECT_EQ(actions.calls, (std::vector<QString>{"upscaling 0", "sharpening 3", "metrics 1"}));
}

TEST(ViewMenuModel, DisplayEffectNamesTheEffectAndNeedsOne)
{
    struct Case {
        std::optional<QString> effect;
        bool enabled;
        QString title;
    };
    const Case cases[] = {
        {std::nullopt, false, "Display Effect"},
        {std::nullopt, true, "Display Effect"},
        {"CRT Scanlines", true, "Display Effect: CRT Scanlines"},
        {"CRT Scanlines", false, "Display Effect: CRT Scanlines"},
    };
    for (const Case& c : cases) {
        RecordedViewActions actions;
        const MenuItem item = viewMenuItems({.effectsEnabled = c.enabled, .currentEffectName = c.effect}, actions)[3];
        EXPECT_EQ(item.kind, MenuItem::Kind::checkbox);
        EXPECT_EQ(item.title, c.title);
        EXPECT_EQ(item.checked, c.enabled);
        EXPECT_EQ(item.enabled, c.effect.has_value());
        // A lower-case key character with Command and Shift.
        EXPECT_EQ(item.shortcut, QKeySequence("Ctrl+Shift+E"));
        item.action(!c.enabled);
        EXPECT_EQ(actions.calls, std::vector<QString>{QStringLiteral("effects %1").arg(!c.enabled)});
    }
}

TEST(UpdateItem, EnabledOnlyWhileTheServiceAllowsACheck)
{
    EXPECT_EQ(checkForUpdatesItem(false).title, QString::fromUtf8("Check for Updates\u2026"));
    EXPECT_FALSE(checkForUpdatesItem(false).enabled);
    EXPECT_TRUE(checkForUpdatesItem(true).enabled);
}

TEST(AboutContent, VersionFallsBackAndTheNoticeNamesYearAndPublisher)
{
    struct Case {
        QString version, publisher;
        QDate day;
        QString shownVersion, notice;
    };
    const Case cases[] = {
        {"0.1.0", "", QDate(2026, 12, 31), "Version 0.1.0", "© 2026 The Vidmira developers"},
        {"", "Example Ltd", QDate(2027, 1, 1), "Version 1.0", "© 2027 Example Ltd"},
        {"  ", "  ", QDate(2030, 6, 1), "Version 1.0", "© 2030 The Vidmira developers"},
    };
    for (const Case& c : cases) {
        const AboutContent content = aboutContent(c.version, c.publisher, c.day);
        EXPECT_EQ(content.version, c.shownVersion);
        EXPECT_EQ(content.notice, c.notice);
    }
    const AboutContent content = aboutContent("1", "", QDate(2026, 1, 1));
    EXPECT_EQ(content.windowTitle, "About Vidmira");
    EXPECT_EQ(content.name, "Vidmira");
    EXPECT_EQ(content.description, "Vidmira is designed to seamlessly display video input devices. Switch between "
                                   "devices and resolutions with ease.");
    EXPECT_EQ(content.closeTitle, "Close");
}

} // namespace
} // namespace vidmira::ui
