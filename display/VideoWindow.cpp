#include "display/VideoWindow.h"

#include <QExposeEvent>
#include <QOpenGLContext>
#include <QPlatformSurfaceEvent>

namespace vidmira {

VideoWindow::VideoWindow(std::function<void()> exposed)
    : exposedHandler_(std::move(exposed))
{
    setSurfaceType(QSurface::OpenGLSurface);
    setFlags(Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
}

VideoWindow::~VideoWindow()
{
    // The native window goes here at the latest; no picture may be in it then.
    destroy();
}

bool VideoWindow::beginPicture(RenderContext& context)
{
    QOpenGLContext* gl = context.qtContext();
    if (gl == nullptr)
        return false;
    pictureLock_.lock();
    // The context stays current on the window between pictures: on a software GL every
    // move between it and another surface costs the window's whole buffer once more. A
    // native window made anew needs the context made current on it anew.
    if (surfaceReady_ && exposed_.load() && ((gl->surface() == this && !surfaceNew_) || gl->makeCurrent(this))) {
        surfaceNew_ = false;
        return true;
    }
    pictureLock_.unlock();
    // Off a window that cannot show pictures, which may be on its way out.
    context.makeCurrent();
    return false;
}

void VideoWindow::endPicture(RenderContext& context)
{
    if (QOpenGLContext* gl = context.qtContext())
        gl->swapBuffers(this);
    ++shown_;
    pictureLock_.unlock();
}

void VideoWindow::keepForEndingProcess()
{
    hide();
    // Out of the main window, whose end would take the native window along with it.
    setParent(nullptr);
}

void VideoWindow::exposeEvent(QExposeEvent* event)
{
    const bool exposed = isExposed();
    exposed_.store(exposed);
    QWindow::exposeEvent(event);
    if (exposed && exposedHandler_)
        exposedHandler_();
}

bool VideoWindow::event(QEvent* event)
{
    if (event->type() == QEvent::PlatformSurface) {
        const auto type = static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType();
        std::lock_guard guard(pictureLock_);
        surfaceReady_ = type == QPlatformSurfaceEvent::SurfaceCreated;
        surfaceNew_ = true;
        if (!surfaceReady_)
            exposed_.store(false);
    }
    return QWindow::event(event);
}

} // namespace vidmira
