#include "ui/MenuBarReveal.h"

#include <QApplication>
#include <QCursor>
#include <QMenuBar>
#include <QWidget>

namespace vidmira::ui {

MenuBarReveal::MenuBarReveal(QWidget& window, QMenuBar& source)
    : QObject(&window)
    , window_(window)
    , bar_(new QMenuBar(&window))
{
    bar_->setObjectName(QStringLiteral("revealedMenuBar"));
    bar_->addActions(source.actions());
    bar_->hide();
    // The video view takes the pointer's moves for itself, so the pointer is looked at
    // instead of listened to; a tenth of a second is quick enough for a hand.
    poll_.setInterval(100);
    connect(&poll_, &QTimer::timeout, this, [this] {
        if (window_.isVisible() && window_.isActiveWindow())
            pointerMovedTo(window_.mapFromGlobal(QCursor::pos()));
    });
    poll_.start();
}

void MenuBarReveal::pointerMovedTo(QPoint position)
{
    const bool inside = position.x() >= 0 && position.x() < window_.width();
    if (!bar_->isVisible()) {
        if (inside && position.y() >= 0 && position.y() < revealBand) {
            bar_->setGeometry(0, 0, window_.width(), bar_->sizeHint().height());
            bar_->show();
            bar_->raise();
        }
        return;
    }
    const bool menuOpen = bar_->activeAction() != nullptr || QApplication::activePopupWidget() != nullptr;
    if (!menuOpen && (!inside || position.y() >= bar_->height() + revealBand || position.y() < 0))
        bar_->hide();
}

} // namespace vidmira::ui
