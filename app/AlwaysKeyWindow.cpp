#include "app/AlwaysKeyWindow.h"

#include "platform/desktop/X11AspectHint.h"

#include <QPalette>
#include <QVBoxLayout>

namespace vidmira {

AlwaysKeyWindow::AlwaysKeyWindow() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
{
    setWindowTitle(QString());
    setAttribute(Qt::WA_OpaquePaintEvent);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setGeometry(0, 0, initialContentSize.width(), initialContentSize.height());
}

AlwaysKeyWindow::~AlwaysKeyWindow() = default;

void AlwaysKeyWindow::setContent(QWidget* view, std::shared_ptr<DisplayViewController> controller)
{
    if (contentView_)
        contentView_->deleteLater();
    contentView_ = view;
    viewController_ = std::move(controller);
    if (view) {
        layout()->addWidget(view);
        view->setFocusPolicy(Qt::StrongFocus);
    }
}

void AlwaysKeyWindow::setContentAspectRatio(QSize ratio)
{
    aspectRatio_ = ratio;
    applyAspectRatio();
}

void AlwaysKeyWindow::setContentMinSize(QSize size)
{
    setMinimumSize(size);
    applyAspectRatio();
}

void AlwaysKeyWindow::setContentSize(QSize size)
{
    resize(size);
    applyAspectRatio();
}

void AlwaysKeyWindow::setFrameOrigin(QPoint origin)
{
    move(origin);
    applyAspectRatio();
}

void AlwaysKeyWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    applyAspectRatio();
}

void AlwaysKeyWindow::applyAspectRatio()
{
    if (aspectRatio_)
        platform::setX11AspectRatioHint(windowHandle(), *aspectRatio_);
}

} // namespace vidmira
