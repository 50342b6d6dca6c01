/*
 * Drives the real automation and diagnostics widgets against a watcher whose language model,
 * capture engine and URL opener are fakes. A test calls startWithWatcher() first and builds its
 * panes from the returned settings, so the watcher is in place before a pane looks for it. Clicks
 * and typed keys are checked in the preferences or the watcher, and changes made there are checked
 * back in the widgets. Answers from the model arrive later, so settleAll() or a wait on the event
 * loop comes before they are read.
 */
#include "ui/settings/AutomationPane.h"
#include "ui/settings/DiagnosticsPane.h"

#include "foundation/Console.h"
#include "foundation/Metrics.h"
#include "automation/McpHelperPath.h"
#include "automation/PendingTriggers.h"
#include "automation/llm/LocalLLMService.h"
#include "automation/watcher/AutomationWatcher.h"
#include "tests/fakes/FakeLanguageModel.h"
#include "tests/fakes/FakeAutomationCaptureEngine.h"
#include "tests/fakes/RecordingUrlOpener.h"
#include "tests/fakes/ScriptedHttpServer.h"
#include "tests/support/EventLoopWait.h"
#include "tests/ui/settings/PaneScenario.h"
#include "ui/settings/McpConfiguration.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace vidmira::ui {
namespace {

// The panes over a watcher on a scripted model and screen.
class AutomationPaneTest : public testing::PaneScenario {
protected:
    // The watcher is stopped first, then pending work runs out while it still exists, and then it
    // is destroyed. The scenario goes last, because the watcher was built on preferences and
    // triggers that must outlive it.
    void TearDown() override
    {
        // Still null when a test ended before startWithWatcher() made the watcher.
        if (watcher)
            watcher->setEnabled(false);
        settleAll();
        watcher.reset();
        PaneScenario::TearDown();
    }

    // Starts the scenario and adds a watcher to its settings. Use it in place of startAll()
    // wherever a pane needs the watcher.
    SettingsContext& startWithWatcher()
    {
        SettingsContext& settings = startAll();
        watcher = std::make_unique<AutomationWatcher>(AutomationWatcher::Parts{
            model, std::make_shared<tests::FakeAutomationCaptureEngine>(), std::make_shared<tests::RecordingUrlOpener>(),
            &AppPreferences::shared().defaults(), &triggers});
        // A plain pointer: the fixture keeps ownership, so the settings must not be used for the
        // watcher once TearDown() has reset it.
        settings.watcher = watcher.get();
        return settings;
    }

    // In a pane of the settings window's size, whose column scrolls.
    void show(AutomationPane& pane)
    {
        // Given before the pane is shown, because showing it asks for the model's availability;
        // without this the pane would ask the model server of the process.
        pane.setLanguageModel(model);
        pane.resize(610, 560);
        pane.show();
        settleAll();
    }

    // The watcher and the panes share this one fake, so a test changes the answer for both by
    // assigning model->available.
    std::shared_ptr<tests::FakeLanguageModel> model = std::make_shared<tests::FakeLanguageModel>();
    PendingTriggers triggers;
    // Declared after triggers, whose address it holds, so it would be destroyed first even without
    // the reset in TearDown().
    std::unique_ptr<AutomationWatcher> watcher;
};

TEST_F(AutomationPaneTest, SwitchesWriteTheirSettingAndFollowChangesMadeElsewhere)
{
    AutomationPane pane(startWithWatcher());
    show(pane);
    AppPreferences& preferences = AppPreferences::shared();
    // Pairs a switch with the getter and setter of its setting, so one loop checks both directions
    // for all three.
    struct Case {
        const char* name;
        bool (AppPreferences::*read)() const;
        void (AppPreferences::*write)(bool);
    };
    const Case cases[] = {
        {"readAccessSwitch", &AppPreferences::automationReadAccessEnabled,
         &AppPreferences::setAutomationReadAccessEnabled},
        {"controlSwitch", &AppPreferences::automationControlEnabled, &AppPreferences::setAutomationControlEnabled},
        {"activitySwitch", &AppPreferences::automationShowsActivity, &AppPreferences::setAutomationShowsActivity},
    };
    for (const Case& c : cases) {
        auto* box = child<QCheckBox>(pane, c.name);
        ASSERT_NE(box, nullptr);
        const bool before = (preferences.*c.read)();
        EXPECT_EQ(box->isChecked(), before) << c.name;
        // The click must reach the preference, and the write below must come back to the box. No
        // settleAll() stands between them, so both have to happen at once. Writing the old value
        // also leaves the setting as it was found.
        box->click();
        EXPECT_EQ((preferences.*c.read)(), !before) << c.name;
        (preferences.*c.write)(before);
        EXPECT_EQ(box->isChecked(), before) << c.name;
    }
}

TEST_F(AutomationPaneTest, TheHelperShownIsTheOneCopiedAndTheOneTheConnectionFileNames)
{
    SettingsContext& settings = startWithWatcher();
    settings.desktopActionsOffered = [] { return true; };
    AutomationPane pane(settings);
    show(pane);
    EXPECT_EQ(child<QLabel>(pane, "helperPath")->text(), mcpHelperPath());
    EXPECT_EQ(child<QLabel>(pane, "actionsValue")->text(), "Available");
    // Puts other text on the clipboard, so that the comparison below cannot pass on something left
    // there earlier.
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    child<QPushButton>(pane, "copyMcpConfiguration")->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), mcpConfigurationText(mcpHelperPath()));
}

TEST_F(AutomationPaneTest, TheDesktopActionsRowSaysWhenTheyWereNotOffered)
{
    SettingsContext& settings = startWithWatcher();
    bool offered = false;
    // Captures the variable by reference, so changing it later changes the answer that the pane
    // gets the next time it asks.
    settings.desktopActionsOffered = [&offered] { return offered; };
    AutomationPane pane(settings);
    show(pane);
    EXPECT_EQ(child<QLabel>(pane, "actionsValue")->text(), "Not offered");
    // Shown afresh each time the pane is shown.
    offered = true;
    // Hidden first because show() does nothing to a widget that is already visible, and the pane
    // would not ask again.
    pane.hide();
    pane.show();
    settleAll();
    EXPECT_EQ(child<QLabel>(pane, "actionsValue")->text(), "Available");
}

TEST_F(AutomationPaneTest, DiagnosticsFollowTheSwitchesAndCopyTheReport)
{
    // Added before the scenario starts, and counted in the "2" that the diagnostics show.
    system->addDevice(spec("sim-2", "Second Capture", usualFormats()));
    SettingsContext& settings = startWithWatcher();
    DiagnosticsPane diagnostics(settings);
    AutomationPane automation(settings);
    // This pane is never shown; its switches still work through click().
    automation.setLanguageModel(model);
    diagnostics.show();
    EXPECT_EQ(child<QLabel>(diagnostics, "Video devices")->text(), "2");
    EXPECT_EQ(child<QLabel>(diagnostics, "Recording")->text(), "Idle");
    EXPECT_EQ(child<QLabel>(diagnostics, "Mirakey")->text(), "Disconnected");
    // The row exists just when the controller has a text for the actual signal, so findChild() is
    // used here, where a null result is a valid answer.
    EXPECT_EQ(diagnostics.findChild<QLabel*>("Actual signal") != nullptr,
              controller->actualCaptureModeText().has_value());
    EXPECT_EQ(child<QLabel>(diagnostics, "Read access")->text(), "Allowed");

    child<QCheckBox>(automation, "readAccessSwitch")->click();
    // The switch was clicked in the other pane, and the row follows without the diagnostics being
    // shown again.
    EXPECT_EQ(child<QLabel>(diagnostics, "Read access")->text(), "Blocked");
    controller->setCurrentSourceFPS(29.97);
    EXPECT_EQ(child<QLabel>(diagnostics, "Current source FPS")->text(), "29.97");

    // Both stores are emptied so that the report holds exactly one metric line and one console
    // line.
    Metrics::resetForTesting();
    Console::resetForTesting();
    Metrics::set(QStringLiteral("🤖"), QStringLiteral("Automation"), QStringLiteral("Idle"), false);
    // The webhook address never reaches a report, even when a line holds it.
    watcher->setWebhookURL(QStringLiteral("https://hooks.example/T0KEN"));
    // Logged after the watcher has the address, which is how the report knows what to replace.
    Console::log("one line to https://hooks.example/T0KEN");
    child<QPushButton>(diagnostics, "copyDiagnostics")->click();
    const QString copied = QGuiApplication::clipboard()->text();
    const QStringList lines = copied.split(u'\n');
    // Must hold before lines[0] and lines[1] are read, as an index past the end is an error in Qt.
    ASSERT_EQ(lines.size(), 2) << copied.toStdString();
    EXPECT_EQ(lines[0], Metrics::formattedMetrics().value(0));
    // Compared by its end, since the part up to the bracket is not fixed by this test. The address
    // is replaced as a whole, path included.
    EXPECT_TRUE(lines[1].endsWith("] one line to <hidden>")) << lines[1].toStdString();
}

TEST_F(AutomationPaneTest, AnUnavailableModelShowsItsReasonInPlaceOfTheWatcher)
{
    model->available = LanguageModel::Availability::unavailable(QStringLiteral("No model server answers here."));
    AutomationPane pane(startWithWatcher());
    show(pane);
    // isVisible() is true only when the parents are shown too, so these checks rely on show()
    // having run.
    EXPECT_TRUE(child<QWidget>(pane, "modelUnavailable")->isVisible());
    EXPECT_EQ(child<QLabel>(pane, "modelValue")->text(), "Unavailable");
    EXPECT_EQ(child<QLabel>(pane, "unavailableReason")->text(), "No model server answers here.");
    EXPECT_FALSE(child<QWidget>(pane, "watcherControls")->isVisible());

    // The model is asked again each time the pane is shown.
    model->available = LanguageModel::Availability::availableWith(QStringLiteral("fake"));
    pane.hide();
    pane.show();
    settleAll();
    EXPECT_FALSE(child<QWidget>(pane, "modelUnavailable")->isVisible());
    EXPECT_TRUE(child<QWidget>(pane, "watcherControls")->isVisible());
}

// Without a model of its own the pane asks the server every model service of the process
// asks, the test bed's included.
TEST_F(AutomationPaneTest, WithoutAModelOfItsOwnThePaneAsksTheProcesssModelServer)
{
    tests::ScriptedHttpServer server;
    server.answer("GET /api/tags", {200, R"({"models":[{"name":"alpha:7b"}]})"});
    // The base address is shared by the whole process, so it is kept here and put back before the
    // assertions that could end the test early.
    const QUrl usual = LocalLLMService::defaultBaseUrl();
    LocalLLMService::useBaseUrl(server.baseUrl());
    AutomationPane pane(startWithWatcher());
    // Sized and shown by hand, because the fixture's show() would hand the pane the fake model.
    pane.resize(610, 560);
    pane.show();
    // The answer comes over a real socket, so the test runs the event loop until the state has
    // one.
    EXPECT_TRUE(tests::processEventsUntil([&] { return pane.state().model.has_value(); }));
    LocalLLMService::useBaseUrl(usual);
    // Showing the pane once must cost one request, not one for each part that wants the answer.
    EXPECT_EQ(server.requestsTo("/api/tags").size(), 1);
    ASSERT_TRUE(pane.state().model);
    EXPECT_TRUE(pane.state().model->available) << pane.state().model->reason.toStdString();
}

TEST_F(AutomationPaneTest, WatcherControlsWriteTheWatcherAndFollowIt)
{
    AutomationPane pane(startWithWatcher());
    show(pane);
    ASSERT_TRUE(child<QWidget>(pane, "watcherControls")->isVisible());
    EXPECT_FALSE(child<QLabel>(pane, "watcherStatus")->isVisible());

    auto* condition = child<QPlainTextEdit>(pane, "conditionField");
    // Typed keys go to the watcher as they arrive; the line after next sets the watcher directly
    // and expects the field to follow.
    QTest::keyClicks(condition, "an error");
    EXPECT_EQ(watcher->condition(), "an error");
    watcher->setCondition(QStringLiteral("a payment confirmation appears"));
    EXPECT_EQ(condition->toPlainText(), "a payment confirmation appears");
    EXPECT_GE(condition->height(), 92);

    QTest::keyClicks(child<QLineEdit>(pane, "shortcutField"), "Notify Me");
    EXPECT_EQ(watcher->shortcutName(), "Notify Me");
    watcher->setShortcutName(QString());
    EXPECT_EQ(child<QLineEdit>(pane, "shortcutField")->text(), "");

    auto* note = child<QLabel>(pane, "webhookNote");
    QTest::keyClicks(child<QLineEdit>(pane, "webhookField"), "http://hooks.example/x");
    EXPECT_EQ(watcher->webhookURL(), "http://hooks.example/x");
    // The note's look hangs on its "alert" property, which must be set for http and cleared again
    // when the address becomes https.
    EXPECT_TRUE(note->property("alert").toBool());
    watcher->setWebhookURL(QStringLiteral("https://hooks.example/x"));
    EXPECT_EQ(child<QLineEdit>(pane, "webhookField")->text(), "https://hooks.example/x");
    EXPECT_FALSE(note->property("alert").toBool());

    // Both switches start off here, so one click turns each on.
    for (const char* name : {"watcherSwitch", "exposeSwitch"})
        child<QCheckBox>(pane, name)->click();
    EXPECT_TRUE(watcher->enabled());
    EXPECT_TRUE(watcher->exposeToMCP());
    watcher->setExposeToMCP(false);
    EXPECT_FALSE(child<QCheckBox>(pane, "exposeSwitch")->isChecked());
    // The status is set by work that runs later, so it is read after the events are done.
    settleAll();
    EXPECT_EQ(child<QLabel>(pane, "watcherStatus")->text(), QString::fromUtf8("Watching…"));
    watcher->setEnabled(false);
    EXPECT_FALSE(child<QCheckBox>(pane, "watcherSwitch")->isChecked());

    // A test with a blank condition answers in the status line.
    watcher->setCondition(QStringLiteral("   "));
    // Three spaces count as blank. The watcher is off by now, so the answer comes from the button
    // alone, and the status label has to be visible to show it.
    child<QPushButton>(pane, "testButton")->click();
    settleAll();
    EXPECT_TRUE(child<QLabel>(pane, "watcherStatus")->isVisible());
    EXPECT_EQ(child<QLabel>(pane, "watcherStatus")->text(), "Enter a condition first.");
}

} // namespace
} // namespace vidmira::ui
