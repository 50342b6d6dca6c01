#include "shell/AlwaysKeyWindow.h"

#include "platform/desktop/X11SizeHints.h"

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
    applySizeHints();
}

void AlwaysKeyWindow::setContentMinSize(QSize size)
{
    // Not the widget's minimum size: Qt would enlarge a smaller window to it at once.
    contentMinSize_ = size;
    applySizeHints();
}

void AlwaysKeyWindow::setContentSize(QSize size)
{
    contentSize_ = size;
    resize(size);
    applySizeHints();
}

void AlwaysKeyWindow::setFrameOrigin(QPoint origin)
{
    move(origin);
    applySizeHints();
}

void AlwaysKeyWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    applySizeHints();
}

void AlwaysKeyWindow::applySizeHints()
{
    // A window manager holds the program's own sizes to the minimum as well: bounded by the
    // size the mode asked for, the minimum never enlarges a small mode's window.
    std::optional<QSize> minimum;
    if (contentMinSize_)
        minimum = contentMinSize_->boundedTo(contentSize_);
    platform::setX11SizeHints(windowHandle(), {.aspectRatio = aspectRatio_, .minimumSize = minimum});
}

} // namespace vidmira
