#include "ui/settings/DiagnosticsPaneModel.h"

#include <gtest/gtest.h>

namespace vidmira::ui {
namespace {

TEST(DiagnosticsPaneModel, RowsInOrderWithTheirValues)
{
    DiagnosticsPaneState state;
    state.dongleStatus = "Disconnected";
    DiagnosticsPaneModel model = diagnosticsPaneModel(state);
    EXPECT_EQ(model.capture,
              (std::vector<LabeledRow>{{"Video devices", "0"},
                                       {"Audio inputs", "0"},
                                       {"Recording", "Idle"},
                                       {"Current source FPS", "0"},
                                       {"Mode mismatch", "No"}}));
    EXPECT_EQ(model.automation,
              (std::vector<LabeledRow>{
                  {"Mirakey", "Disconnected"}, {"Read access", "Blocked"}, {"Control access", "Blocked"}}));

    state = {.videoDevices = 2,
             .audioInputs = 12,
             .isRecording = true,
             .currentSourceFPS = 59.94,
             .actualCaptureModeText = "1280x720 @ 50fps",
             .captureModeMismatchDetected = true,
             .dongleStatus = "Connected",
             .readAccessEnabled = true,
             .controlEnabled = false};
    model = diagnosticsPaneModel(state);
    EXPECT_EQ(model.capture,
              (std::vector<LabeledRow>{{"Video devices", "2"},
                                       {"Audio inputs", "12"},
                                       {"Recording", "Active"},
                                       {"Current source FPS", "59.94"},
                                       {"Actual signal", "1280x720 @ 50fps"},
                                       {"Mode mismatch", "Yes"}}));
    EXPECT_EQ(
        model.automation,
        (std::vector<LabeledRow>{{"Mirakey", "Connected"}, {"Read access", "Allowed"}, {"Control access", "Blocked"}}));
}

TEST(DiagnosticsPaneModel, SourceRatesReadAsUsersReadThem)
{
    const std::pair<double, const char*> cases[] = {{30.0, "30"}, {29.97, "29.97"}, {29.995, "30"}, {59.996, "60"}};
    for (const auto& [rate, shown] : cases) {
        DiagnosticsPaneState state;
        state.currentSourceFPS = rate;
        EXPECT_EQ(diagnosticsPaneModel(state).capture[3].value, shown) << rate;
    }
}

TEST(DiagnosticsText, MetricsThenLogLinesWithoutAFinalLineFeed)
{
    const QStringList metrics{"[🎥] Device:  Test", "[🤖] Automation:  Idle"};
    const QStringList log{"[09:30:05.000] [main.cpp:1] first", "[09:30:06.000] [main.cpp:2] second"};
    EXPECT_EQ(diagnosticsText(metrics, log), metrics.join('\n') + '\n' + log.join('\n'));
    EXPECT_EQ(diagnosticsText(metrics, {}), metrics.join('\n'));
    EXPECT_EQ(diagnosticsText({}, log), log.join('\n'));
    EXPECT_EQ(diagnosticsText({}, {}), "");
}

TEST(DiagnosticsText, NeverHoldsAHiddenText)
{
    const QString hook = "https://hooks.example/T0KEN?key=s3cret";
    const QStringList log{"webhook failed: Error transferring " + hook + " - server replied: Not Found", "plain line"};
    const QString text = diagnosticsText({"[x] a:  1"}, log, {hook, "https://hooks.example", "", "  "});
    EXPECT_FALSE(text.contains("T0KEN"));
    EXPECT_FALSE(text.contains("hooks.example"));
    EXPECT_EQ(text, "[x] a:  1\nwebhook failed: Error transferring <hidden> - server replied: Not Found\nplain line");
}

} // namespace
} // namespace vidmira::ui
