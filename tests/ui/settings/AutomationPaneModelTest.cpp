/*
 * Checks the text and visibility rules of the automation settings pane, and the connection file
 * text offered for copying. The AutomationPaneModel cases pass a plain AutomationPaneState to
 * automationPaneModel() and compare the result, so no widget, watcher or model server takes part.
 * The McpConfiguration cases compare mcpConfigurationText() and jsonStringLiteral() with exact
 * strings, then parse the text with Qt's JSON reader to show that a path comes back unchanged.
 */
#include "ui/settings/AutomationPaneModel.h"
#include "ui/settings/McpConfiguration.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace vidmira::ui {
namespace {

// A state in which the watcher section is shown in full, with a filled-in watcher and an empty
// status. Tests change one part of it, so a difference in the result comes from that part.
AutomationPaneState availableWatcher()
{
    AutomationPaneState state;
    state.model = ModelAvailabilityAnswer{true, {}};
    state.watcher = {.enabled = true,
                     .condition = "an error dialog shows",
                     .shortcutName = "Notify",
                     .webhookURL = "https://hooks.example/abc",
                     .exposeToMCP = true,
                     .status = QString()};
    state.helperPath = "/usr/bin/vidmira-mcp";
    return state;
}

TEST(AutomationPaneModel, AccessSwitchesMirrorTheSettings)
{
    AutomationPaneState state;
    AutomationPaneModel model = automationPaneModel(state);
    // Read access and activity are on, control off, until the user changes them.
    EXPECT_TRUE(model.readAccessEnabled);
    EXPECT_FALSE(model.controlEnabled);
    EXPECT_TRUE(model.showsActivity);
    // Each of the three values is the opposite of its default checked above, so a field that
    // ignored the state or was wired to another setting would fail.
    state = {.readAccessEnabled = false, .controlEnabled = true, .showsActivity = false};
    model = automationPaneModel(state);
    EXPECT_FALSE(model.readAccessEnabled);
    EXPECT_TRUE(model.controlEnabled);
    EXPECT_FALSE(model.showsActivity);
}

TEST(AutomationPaneModel, TheDesktopActionsRowTellsWhetherTheyWereOffered)
{
    AutomationPaneState state;
    state.desktopActionsOffered = true;
    EXPECT_EQ(automationPaneModel(state).desktopActionsValue, "Available");
    state.desktopActionsOffered = false;
    EXPECT_EQ(automationPaneModel(state).desktopActionsValue, "Not offered");
}

TEST(AutomationPaneModel, AnUnavailableModelShowsItsReasonInPlaceOfTheWatcher)
{
    AutomationPaneState state = availableWatcher();
    state.model = ModelAvailabilityAnswer{false, "No model server answers on 127.0.0.1:11434."};
    // Set although the model is unavailable, to show that a status is held back together with the
    // watcher controls.
    state.watcher.status = "Watching…";
    AutomationPaneModel model = automationPaneModel(state);
    EXPECT_FALSE(model.showsWatcherControls);
    EXPECT_EQ(model.unavailableReason, "No model server answers on 127.0.0.1:11434.");
    EXPECT_FALSE(model.watcherStatus);

    // Before the model has answered, the section shows neither.
    state.model.reset();
    // An empty optional is a third case besides available and unavailable: showing a reason here
    // would report a failure before anything has answered.
    model = automationPaneModel(state);
    EXPECT_FALSE(model.showsWatcherControls);
    EXPECT_FALSE(model.unavailableReason);
    EXPECT_FALSE(model.watcherStatus);
}

TEST(AutomationPaneModel, AnAvailableModelShowsTheWatcherAndOnlyAStatusThatIsSet)
{
    AutomationPaneState state = availableWatcher();
    AutomationPaneModel model = automationPaneModel(state);
    EXPECT_TRUE(model.showsWatcherControls);
    EXPECT_FALSE(model.unavailableReason);
    EXPECT_EQ(model.watcher.condition, "an error dialog shows");
    EXPECT_EQ(model.watcher.shortcutName, "Notify");
    EXPECT_TRUE(model.watcher.enabled && model.watcher.exposeToMCP);
    // The status in the state is an empty string, which must become no status rather than a blank
    // line.
    EXPECT_FALSE(model.watcherStatus);

    state.watcher.status = "Enter a condition first.";
    model = automationPaneModel(state);
    EXPECT_EQ(model.watcherStatus, "Enter a condition first.");
    EXPECT_EQ(model.helperPath, "/usr/bin/vidmira-mcp");
}

TEST(AutomationPaneModel, TheWebhookNoteTurnsToAnAlertForPlainHttp)
{
    const std::pair<const char*, bool> cases[] = {
        {"", false},
        {"https://hooks.example/abc", false},
        {"http://hooks.example/abc", true},
        {"  HTTP://hooks.example/abc ", true},
        {"httpx://hooks.example", false},
        {"hooks.example/abc", false},
    };
    for (const auto& [url, plain] : cases) {
        AutomationPaneState state = availableWatcher();
        state.watcher.webhookURL = QString::fromUtf8(url);
        const AutomationPaneModel model = automationPaneModel(state);
        EXPECT_EQ(model.webhookNote.isAlert, plain) << url;
        // The wording is the same in both cases; isAlert alone tells them apart.
        EXPECT_EQ(model.webhookNote.text, QString::fromUtf8(automationPaneText::webhookNote));
    }
}

TEST(McpConfiguration, SevenLinesNamingTheHelperWithoutAFinalLineFeed)
{
    // Compared character by character, including the indentation of two spaces per level. Seven
    // lines hold six line feeds, as the last brace has none after it.
    EXPECT_EQ(mcpConfigurationText("/usr/bin/vidmira-mcp"),
              "{\n"
              "  \"mcpServers\": {\n"
              "    \"vidmira\": {\n"
              "      \"command\": \"/usr/bin/vidmira-mcp\"\n"
              "    }\n"
              "  }\n"
              "}");
}

TEST(McpConfiguration, AnyHelperPathParsesBackExactly)
{
    // Each path holds something that could break a JSON string or its encoding: quotes,
    // backslashes, control characters, or letters outside ASCII. In the third path "\there" is a
    // tab followed by "here", and "\nline" is a line feed followed by "line".
    const QString paths[] = {
        QStringLiteral("/opt/Vidmira \"Beta\"/bin/vidmira-mcp"),
        QStringLiteral("/home/u/back\\slash\\\\/vidmira-mcp"),
        QStringLiteral("/home/u/tab\there/new\nline/vidmira-mcp"),
        QStringLiteral("/home/u/bell\x01\x1f/vidmira-mcp"),
        QString::fromUtf8("/home/jürgen/Programme/ビデオ 🎥/vidmira-mcp"),
        QStringLiteral("/home/u/slash/and\x7f/vidmira-mcp"),
    };
    for (const QString& path : paths) {
        const QString text = mcpConfigurationText(path);
        // A line feed in the path has to be written as an escape; left raw it would make the count
        // 7 and the JSON invalid.
        EXPECT_EQ(text.count(u'\n'), 6) << path.toStdString();
        EXPECT_FALSE(text.endsWith(u'\n'));
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
        // Stops here on a parse error, as the document would then be empty and the checks below
        // would fail without saying why.
        ASSERT_EQ(error.error, QJsonParseError::NoError) << path.toStdString() << error.errorString().toStdString();
        const QJsonObject servers = document.object().value("mcpServers").toObject();
        // One key at each level shows that quotes inside a path did not end the string early and
        // add entries.
        EXPECT_EQ(document.object().keys(), QStringList{"mcpServers"});
        EXPECT_EQ(servers.keys(), QStringList{"vidmira"});
        EXPECT_EQ(servers.value("vidmira").toObject().keys(), QStringList{"command"});
        EXPECT_EQ(servers.value("vidmira").toObject().value("command").toString(), path);
    }
}

TEST(McpConfiguration, OnlyQuotesBackslashesAndControlCharactersAreEscaped)
{
    const std::pair<QString, QString> cases[] = {
        {"", "\"\""},
        {"a/b c", "\"a/b c\""},
        {"\"\\", "\"\\\"\\\\\""},
        {"\t\n\r\b\f", "\"\\t\\n\\r\\b\\f\""},
        {QStringLiteral("\x01\x1f"), "\"\\u0001\\u001f\""},
        {QString::fromUtf8("é🎥"), QString::fromUtf8("\"é🎥\"")},
    };
    for (const auto& [raw, literal] : cases)
        EXPECT_EQ(jsonStringLiteral(raw), literal) << raw.toStdString();
}

} // namespace
} // namespace vidmira::ui
