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
    // A window of its own above the main window: drawn over the GL picture by the display
    // server rather than composed into it.
    bar_->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    bar_->setObjectName(QStringLiteral("revealedMenuBar"));
    bar_->addActions(source.actions());
    // The window's own colours are those of the video's black surround; the bar keeps the
    // desktop's, so that its titles can be read.
    bar_->setPalette(QApplication::palette());
    bar_->setAutoFillBackground(true);
    bar_->hide();
    // The video view takes the pointer's moves for itself, so the pointer is looked at
    // instead of listened to; a tenth of a second is quick enough for a hand.
    poll_.setInterval(100);
    connect(&poll_, &QTimer::timeout, this, [this] {
        if (window_.isVisible() && !window_.isMinimized())
            pointerMovedTo(window_.mapFromGlobal(QCursor::pos()));
    });
    poll_.start();
}

void MenuBarReveal::pointerMovedTo(QPoint position)
{
    const bool inside = position.x() >= 0 && position.x() < window_.width();
    if (!bar_->isVisible()) {
        if (inside && position.y() >= 0 && position.y() < revealBand) {
            bar_->setGeometry(QRect(window_.mapToGlobal(QPoint(0, 0)), QSize(window_.width(), bar_->sizeHint().height())));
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
