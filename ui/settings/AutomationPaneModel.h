#pragma once

#include "ui/settings/PaneModelTypes.h"

#include <QString>

#include <optional>

namespace vidmira::ui {

// The watcher's settings and status line as the pane edits and shows them.
struct WatcherPaneSettings {
    bool enabled = false;
    QString condition;
    QString shortcutName;
    QString webhookURL;
    bool exposeToMCP = false;
    QString status;
};

// The local language model's last answer to whether it can be used, with the reason when not.
struct ModelAvailabilityAnswer {
    bool available = false;
    QString reason;
};

// The published state the Automation pane is a function of.
struct AutomationPaneState {
    bool readAccessEnabled = true;
    bool controlEnabled = false;
    bool showsActivity = true;
    // None until the model has answered.
    std::optional<ModelAvailabilityAnswer> model;
    WatcherPaneSettings watcher;
    // The desktop actions went onto the session bus at launch.
    bool desktopActionsOffered = false;
    QString helperPath;
};

// Everything the pane shows, section by section.
struct AutomationPaneModel {
    // "Access"
    bool readAccessEnabled = false;
    bool controlEnabled = false;
    bool showsActivity = false;

    // "Local AI Watcher": the unavailable row with its reason, or the watcher's controls;
    // neither while the model has yet to answer.
    bool showsWatcherControls = false;
    std::optional<QString> unavailableReason;
    WatcherPaneSettings watcher;
    CaptionNote webhookNote; // an alert while the URL is plain http
    std::optional<QString> watcherStatus;

    // "Integrations"
    QString desktopActionsValue;
    QString helperPath;
};

namespace automationPaneText {
inline constexpr const char* accessSection = "Access";
inline constexpr const char* readAccessSwitch = "Allow frame capture, OCR, and status queries";
inline constexpr const char* controlSwitch = "Allow Mirakey keyboard and pointer control";
inline constexpr const char* activitySwitch = "Show automation activity in Vidmira";
inline constexpr const char* accessNote = "Remote input remains disabled unless both the control setting and a ready "
                                          "Mirakey are present. Emergency input release is always available.";
inline constexpr const char* watcherSection = "Local AI Watcher";
inline constexpr const char* modelLabel = "On-device model";
inline constexpr const char* modelUnavailable = "Unavailable";
inline constexpr const char* watcherSwitch = "Watch the screen for a condition";
inline constexpr const char* conditionTitle = "Condition";
inline constexpr const char* conditionPlaceholder =
    "Describe what to watch for — e.g. a payment confirmation appears, an error dialog shows, or the on-screen total "
    "exceeds $100";
inline constexpr const char* conditionNote = "The local model server on this computer checks new screen text against "
                                             "this condition — fully local, no cloud. On a match it runs the actions "
                                             "below.";
inline constexpr const char* shortcutTitle = "Run Shortcut named";
inline constexpr const char* optionalPlaceholder = "optional";
inline constexpr const char* webhookTitle = "POST to webhook URL";
inline constexpr const char* webhookPlaceholder = "https://…  (optional)";
inline constexpr const char* webhookNote =
    "A plain http:// URL sends the matched screen text unencrypted; use https:// for any other computer.";
inline constexpr const char* exposeSwitch = "Send to connected MCP client (poll_triggers)";
inline constexpr const char* testButton = "Test on current screen";
inline constexpr const char* integrationsSection = "Integrations";
inline constexpr const char* actionsLabel = "Desktop actions (session bus)";
inline constexpr const char* actionsValue = "Available";
inline constexpr const char* actionsNotOffered = "Not offered";
inline constexpr const char* helperLabel = "Local MCP helper";
inline constexpr const char* helperValue = "Included in this build";
inline constexpr const char* copyButton = "Copy MCP Configuration";
inline constexpr const char* integrationsNote = "Desktop actions and the MCP helper use the same automation API, so "
                                                "capture, OCR, device selection, and safety checks behave "
                                                "consistently.";
} // namespace automationPaneText

// Whether the webhook's address is plain http, which carries the screen text unencrypted.
bool isPlainHttpURL(const QString& url);

AutomationPaneModel automationPaneModel(const AutomationPaneState& state);

} // namespace vidmira::ui
