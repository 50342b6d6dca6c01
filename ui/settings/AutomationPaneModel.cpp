#include "ui/settings/AutomationPaneModel.h"

#include <QUrl>

namespace vidmira::ui {

bool isPlainHttpURL(const QString& url)
{
    // The scheme as the watcher's URL parsing reads it, letter case and blanks at the ends aside.
    return QUrl(url.trimmed()).scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0;
}

AutomationPaneModel automationPaneModel(const AutomationPaneState& state)
{
    AutomationPaneModel model;
    model.readAccessEnabled = state.readAccessEnabled;
    model.controlEnabled = state.controlEnabled;
    model.showsActivity = state.showsActivity;

    model.showsWatcherControls = state.model && state.model->available;
    if (state.model && !state.model->available)
        model.unavailableReason = state.model->reason;
    model.watcher = state.watcher;
    model.webhookNote = {QString::fromUtf8(automationPaneText::webhookNote), isPlainHttpURL(state.watcher.webhookURL)};
    if (model.showsWatcherControls && !state.watcher.status.isEmpty())
        model.watcherStatus = state.watcher.status;

    model.desktopActionsValue = QString::fromUtf8(state.desktopActionsOffered ? automationPaneText::actionsValue
                                                                               : automationPaneText::actionsNotOffered);
    model.helperPath = state.helperPath;
    return model;
}

} // namespace vidmira::ui
