#include "display/VideoSurface.h"

#include "display/VideoWindow.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

#include <vector>

namespace vidmira {

VideoSurface::VideoSurface(QWidget* parent)
    : QWidget(parent)
    , window_(std::make_unique<VideoWindow>([this] { windowExposed(); }))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    storeDrawableSize();
}

VideoSurface::~VideoSurface()
{
    if (going_)
        going_();
    if (topLevel_)
        topLevel_->removeEventFilter(this);
    if (watchedParent_)
        watchedParent_->removeEventFilter(this);
    // Before the main window's own native window, whose child it is, goes.
    window_.reset();
}

void VideoSurface::keepForEndingProcess()
{
    presenting_ = false;
    window_->keepForEndingProcess();
    hide();
    setParent(nullptr);
    // Deliberately never freed: a stuck draw may still call it.
    static auto* kept = new std::vector<VideoSurface*>;
    kept->push_back(this);
}

void VideoSurface::setGoingHandler(std::function<void()> going)
{
    going_ = std::move(going);
}

void VideoSurface::setPresenting(bool presenting)
{
    presenting_ = presenting;
    placeWindow();
    update();
}

QSize VideoSurface::drawableSize() const
{
    std::lock_guard guard(sizeLock_);
    return drawableSize_;
}

void VideoSurface::storeDrawableSize()
{
    const qreal ratio = devicePixelRatioF();
    std::lock_guard guard(sizeLock_);
    drawableSize_ = QSize(static_cast<int>(width() * ratio), static_cast<int>(height() * ratio));
}

void VideoSurface::drawablePublished() {}

bool VideoSurface::canTakePicture() const
{
    return topLevelExposed_.load() && window_->canShowPicture();
}

void VideoSurface::setPictureTakenHandler(std::function<void()> handler)
{
    std::lock_guard guard(handlerLock_);
    pictureTaken_ = std::move(handler);
}

RenderWindow* VideoSurface::renderWindow()
{
    return window_.get();
}

int VideoSurface::presentedCount() const
{
    return window_->picturesShown();
}

VideoWindow* VideoSurface::videoWindow() const
{
    return window_.get();
}

void VideoSurface::windowExposed()
{
    std::function<void()> handler;
    {
        std::lock_guard guard(handlerLock_);
        handler = pictureTaken_;
    }
    if (handler && canTakePicture())
        handler();
}

void VideoSurface::placeWindow()
{
    QWidget* top = window();
    QWindow* handle = top ? top->windowHandle() : nullptr;
    if (handle != topLevel_) {
        if (topLevel_)
            topLevel_->removeEventFilter(this);
        topLevel_ = handle;
        if (handle) {
            handle->installEventFilter(this);
            // A native window deletes the windows inside it; this one belongs to the surface.
            connect(handle, &QObject::destroyed, this, [this] {
                if (window_)
                    window_->setParent(nullptr);
            });
            topLevelExposed_.store(handle->isExposed());
        } else {
            topLevelExposed_.store(false);
        }
    }
    if (parentWidget() != watchedParent_) {
        if (watchedParent_)
            watchedParent_->removeEventFilter(this);
        watchedParent_ = parentWidget();
        if (watchedParent_)
            watchedParent_->installEventFilter(this);
    }
    if (!presenting_ || !handle || !isVisible()) {
        window_->hide();
        return;
    }
    if (window_->parent() != handle)
        window_->setParent(handle);
    window_->setGeometry(QRect(mapTo(top, QPoint(0, 0)), size()));
    if (!window_->isVisible()) {
        window_->show();
        // Above anything else the main window might hold.
        window_->raise();
    }
}

bool VideoSurface::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::ParentChange:
        placeWindow();
        break;
    case QEvent::Resize:
        storeDrawableSize();
        placeWindow();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool VideoSurface::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == topLevel_.data() && event->type() == QEvent::Expose) {
        topLevelExposed_.store(topLevel_->isExposed());
        if (topLevel_->isExposed())
            windowExposed();
    } else if (watched == watchedParent_.data() && event->type() == QEvent::Move) {
        placeWindow();
    }
    return QWidget::eventFilter(watched, event);
}

void VideoSurface::paintEvent(QPaintEvent* event)
{
    // Under the video's own window this is never seen; without a renderer it is the picture.
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::black);
}

} // namespace vidmira
