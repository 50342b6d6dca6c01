/*
 * Queues save-failure alerts and presents them one at a time. An alert enters through show,
 * directly or by way of a post to the main thread; each dismissal calls showNext, which presents
 * the next one or clears showing_. The alert on screen has already left pending_.
 */
#include "stills/SaveErrorAlerts.h"

#include "platform/dispatch/MainThread.h"

#include <QPointer>

#include <QStringList>

#include <memory>

namespace vidmira::controller {

SaveErrorAlerts::Alert SaveErrorAlerts::alertFor(const QString& errorDescription)
{
    return {QStringLiteral("Failed to save file to Downloads"),
            QStringList{QStringLiteral("An error occurred while saving a file:"), errorDescription, QString(),
                        QStringLiteral("This may be due to missing permissions. Please check:"),
                        QStringLiteral("File manager > Downloads folder > Properties > Permissions"),
                        QStringLiteral("and ensure this app is allowed to access your Downloads folder.")}
                .join(u'\n')};
}

void SaveErrorAlerts::show(const QString& errorDescription)
{
    pending_.push_back(alertFor(errorDescription));
    if (!showing_)
        showNext();
}

void SaveErrorAlerts::showNext()
{
    // Without a presenter nothing could report a dismissal, so the waiting alerts are dropped
    // instead of leaving showing_ set.
    if (pending_.empty() || !presenter_) {
        pending_.clear();
        showing_ = false;
        return;
    }
    showing_ = true;
    const Alert alert = pending_.front();
    pending_.pop_front();
    std::weak_ptr<int> alive = generation_;
    // The presenter may call back twice or after this object is gone: once stops a second advance,
    // alive stops any use of this.
    auto once = std::make_shared<bool>(false);
    presenter_(alert, [this, alive, once] {
        if (*once || alive.expired())
            return;
        *once = true;
        showNext();
    });
}

void SaveErrorAlerts::showFromAnyThread(const QString& errorDescription)
{
    platform::postToMain([alive = QPointer<QObject>(&lifetime_), this, errorDescription] {
        if (alive)
            show(errorDescription);
    });
}

} // namespace vidmira::controller
