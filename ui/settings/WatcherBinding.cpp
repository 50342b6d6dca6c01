#include "ui/settings/WatcherBinding.h"

#include "app/AppPreferences.h"
#include "app/PreferenceKeys.h"
#include "ui/settings/SettingsContext.h"

namespace vidmira::ui {

namespace {

namespace keys = preferenceKeys;

PreferencesStore& store(const SettingsContext& context)
{
    return context.preferences.defaults();
}

QString stringSetting(const SettingsContext& context, const char* key)
{
    return store(context).stringValue(QString::fromLatin1(key)).value_or(QString());
}

} // namespace

WatcherPaneSettings watcherSettings(const SettingsContext& context)
{
    return {
        .enabled = store(context).boolValue(QString::fromLatin1(keys::watcherEnabled)),
        .condition = stringSetting(context, keys::watcherCondition),
        .shortcutName = stringSetting(context, keys::watcherShortcutName),
        .webhookURL = stringSetting(context, keys::watcherWebhookURL),
        .exposeToMCP = store(context).boolValue(QString::fromLatin1(keys::watcherExposeToMCP)),
        .status = QString(),
    };
}

void setWatcherEnabled(SettingsContext& context, bool enabled)
{
    store(context).setBool(QString::fromLatin1(keys::watcherEnabled), enabled);
}

void setWatcherCondition(SettingsContext& context, const QString& condition)
{
    store(context).setString(QString::fromLatin1(keys::watcherCondition), condition);
}

void setWatcherShortcutName(SettingsContext& context, const QString& name)
{
    store(context).setString(QString::fromLatin1(keys::watcherShortcutName), name);
}

void setWatcherWebhookURL(SettingsContext& context, const QString& url)
{
    store(context).setString(QString::fromLatin1(keys::watcherWebhookURL), url);
}

void setWatcherExposeToMCP(SettingsContext& context, bool expose)
{
    store(context).setBool(QString::fromLatin1(keys::watcherExposeToMCP), expose);
}

void testWatcherCondition(SettingsContext&) { }

void observeWatcher(SettingsContext&, QObject*, std::function<void()>, std::function<void()>) { }

QStringList watcherSecrets(const SettingsContext& context)
{
    return {stringSetting(context, keys::watcherWebhookURL)};
}

} // namespace vidmira::ui
