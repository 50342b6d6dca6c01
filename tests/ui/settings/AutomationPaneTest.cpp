#include "ui/settings/AutomationPane.h"
#include "ui/settings/DiagnosticsPane.h"

#include "app/Console.h"
#include "app/Metrics.h"
#include "automation/McpHelperPath.h"
#include "tests/ui/settings/PaneScenario.h"
#include "ui/settings/McpConfiguration.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>

namespace vidmira::ui {
namespace {

using AutomationPaneTest = testing::PaneScenario;

TEST_F(AutomationPaneTest, SwitchesWriteTheirSettingAndFollowChangesMadeElsewhere)
{
    AutomationPane pane(startAll());
    pane.show();
    AppPreferences& preferences = AppPreferences::shared();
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
        box->click();
        EXPECT_EQ((preferences.*c.read)(), !before) << c.name;
        (preferences.*c.write)(before);
        EXPECT_EQ(box->isChecked(), before) << c.name;
    }
}

TEST_F(AutomationPaneTest, TheHelperShownIsTheOneCopiedAndTheOneTheConnectionFileNames)
{
    AutomationPane pane(startAll());
    pane.show();
    EXPECT_EQ(child<QLabel>(pane, "helperPath")->text(), mcpHelperPath());
    EXPECT_EQ(child<QLabel>(pane, "actionsValue")->text(), "Available");
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    child<QPushButton>(pane, "copyMcpConfiguration")->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), mcpConfigurationText(mcpHelperPath()));
}

TEST_F(AutomationPaneTest, DiagnosticsFollowTheSwitchesAndCopyTheReport)
{
    system->addDevice(spec("sim-2", "Second Capture", usualFormats()));
    SettingsContext& settings = startAll();
    DiagnosticsPane diagnostics(settings);
    AutomationPane automation(settings);
    diagnostics.show();
    EXPECT_EQ(child<QLabel>(diagnostics, "Video devices")->text(), "2");
    EXPECT_EQ(child<QLabel>(diagnostics, "Recording")->text(), "Idle");
    EXPECT_EQ(child<QLabel>(diagnostics, "Mirakey")->text(), "Disconnected");
    EXPECT_EQ(diagnostics.findChild<QLabel*>("Actual signal") != nullptr,
              controller->actualCaptureModeText().has_value());
    EXPECT_EQ(child<QLabel>(diagnostics, "Read access")->text(), "Allowed");

    child<QCheckBox>(automation, "readAccessSwitch")->click();
    EXPECT_EQ(child<QLabel>(diagnostics, "Read access")->text(), "Blocked");
    controller->setCurrentSourceFPS(29.97);
    EXPECT_EQ(child<QLabel>(diagnostics, "Current source FPS")->text(), "29.97");

    Metrics::resetForTesting();
    Console::resetForTesting();
    Metrics::set(QStringLiteral("🤖"), QStringLiteral("Automation"), QStringLiteral("Idle"), false);
    Console::log("one line");
    child<QPushButton>(diagnostics, "copyDiagnostics")->click();
    const QString copied = QGuiApplication::clipboard()->text();
    const QStringList lines = copied.split(u'\n');
    ASSERT_EQ(lines.size(), 2) << copied.toStdString();
    EXPECT_EQ(lines[0], Metrics::formattedMetrics().value(0));
    EXPECT_TRUE(lines[1].endsWith("] one line")) << lines[1].toStdString();
}

} // namespace
} // namespace vidmira::ui
