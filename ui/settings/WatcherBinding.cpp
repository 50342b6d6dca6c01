#include "ui/settings/WatcherBinding.h"

#include "automation/watcher/AutomationWatcher.h"
#include "ui/settings/SettingsContext.h"

#include <QObject>

namespace vidmira::ui {

namespace {

AutomationWatcher& watcherOf(const SettingsContext& context)
{
    return context.watcher ? *context.watcher : AutomationWatcher::shared();
}

} // namespace

WatcherPaneSettings watcherSettings(const SettingsContext& context)
{
    const AutomationWatcher& watcher = watcherOf(context);
    return {
        .enabled = watcher.enabled(),
        .condition = watcher.condition(),
        .shortcutName = watcher.shortcutName(),
        .webhookURL = watcher.webhookURL(),
        .exposeToMCP = watcher.exposeToMCP(),
        .status = watcher.status(),
    };
}

void setWatcherEnabled(SettingsContext& context, bool enabled)
{
    watcherOf(context).setEnabled(enabled);
}

void setWatcherCondition(SettingsContext& context, const QString& condition)
{
    watcherOf(context).setCondition(condition);
}

void setWatcherShortcutName(SettingsContext& context, const QString& name)
{
    watcherOf(context).setShortcutName(name);
}

void setWatcherWebhookURL(SettingsContext& context, const QString& url)
{
    watcherOf(context).setWebhookURL(url);
}

void setWatcherExposeToMCP(SettingsContext& context, bool expose)
{
    watcherOf(context).setExposeToMCP(expose);
}

void testWatcherCondition(SettingsContext& context)
{
    // Each press runs a test of its own; its outcome arrives through the status.
    auto testing = watcherOf(context).testEvaluate();
    (void)testing;
}

void observeWatcher(SettingsContext& context, QObject* receiver, std::function<void()> changed,
                    std::function<void()> statusChanged)
{
    AutomationWatcher* watcher = &watcherOf(context);
    for (auto signal : {&AutomationWatcher::enabledChanged, &AutomationWatcher::conditionChanged,
                        &AutomationWatcher::shortcutNameChanged, &AutomationWatcher::webhookURLChanged,
                        &AutomationWatcher::exposeToMCPChanged, &AutomationWatcher::statusChanged})
        QObject::connect(watcher, signal, receiver, changed);
    QObject::connect(watcher, &AutomationWatcher::statusChanged, receiver, std::move(statusChanged));
}

QStringList watcherSecrets(const SettingsContext& context)
{
    return {watcherOf(context).webhookURL()};
}

} // namespace vidmira::ui
