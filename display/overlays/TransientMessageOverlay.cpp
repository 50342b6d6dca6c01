#include "display/overlays/TransientMessageOverlay.h"

#include "display/overlays/TransientMessageView.h"

#include <QEvent>
#include <QWidget>

#include <cmath>

namespace vidmira {
namespace {

void removeAtOnce(TransientMessageView* view)
{
    if (!view)
        return;
    view->hide();
    view->deleteLater();
}

} // namespace

TransientMessageOverlay::TransientMessageOverlay(QWidget* host)
    : QObject(host)
    , host_(host)
{
    if (host)
        host->installEventFilter(this);
}

TransientMessageOverlay::~TransientMessageOverlay()
{
    dismissTimer_.stop();
}

void TransientMessageOverlay::showTransientMessage(const QString& message, double duration)
{
    dismissTimer_.stop();
    // The old card goes at once, also mid-fade; its fade then has nothing left to remove.
    removeAtOnce(view_);
    view_ = nullptr;
    if (!host_)
        return;

    auto* view = new TransientMessageView(message, host_);
    view->raise();
    view->show();
    view_ = view;
    const double shownFor = std::isfinite(duration) && duration > 0 ? duration : 0;
    dismissTimer_.start(shownFor, false, [this] { dismiss(); });
}

void TransientMessageOverlay::dismiss()
{
    QPointer<TransientMessageView> fading = view_;
    if (!fading)
        return;
    QPointer<TransientMessageOverlay> self(this);
    fading->fadeOut(kFadeSeconds, [self, fading] {
        removeAtOnce(fading);
        // Only the card this fade belongs to is forgotten, never a newer one.
        if (self && self->view_ == fading)
            self->view_ = nullptr;
    });
}

bool TransientMessageOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == host_ && event->type() == QEvent::Resize && view_)
        view_->place();
    return QObject::eventFilter(watched, event);
}

} // namespace vidmira
