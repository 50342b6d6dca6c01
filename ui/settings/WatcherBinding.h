#pragma once

#include "ui/settings/AutomationPaneModel.h"

#include <QString>
#include <QStringList>

#include <functional>

class QObject;

namespace vidmira {
struct SettingsContext;
}

namespace vidmira::ui {

// How the settings panes reach the AI screen watcher: its settings and status, and its test.
WatcherPaneSettings watcherSettings(const SettingsContext& context);
void setWatcherEnabled(SettingsContext& context, bool enabled);
void setWatcherCondition(SettingsContext& context, const QString& condition);
void setWatcherShortcutName(SettingsContext& context, const QString& name);
void setWatcherWebhookURL(SettingsContext& context, const QString& url);
void setWatcherExposeToMCP(SettingsContext& context, bool expose);
// Starts one test of the condition against the current screen; its outcome shows in the
// watcher's status.
void testWatcherCondition(SettingsContext& context);
// Calls changed, for the receiver's life, whenever a watcher setting or its status changes;
// statusChanged also when the status does.
void observeWatcher(SettingsContext& context, QObject* receiver, std::function<void()> changed,
                    std::function<void()> statusChanged);

// Texts no diagnostics report may hold: the webhook address, which can carry a secret.
QStringList watcherSecrets(const SettingsContext& context);

} // namespace vidmira::ui
