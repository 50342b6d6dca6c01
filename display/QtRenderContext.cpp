#include "display/QtRenderContext.h"

#include <QCoreApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QThread>

namespace vidmira {

namespace {

QSurfaceFormat videoSurfaceFormat()
{
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    return format;
}

} // namespace

void configureVideoSurfaces()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QSurfaceFormat::setDefaultFormat(videoSurfaceFormat());
}

std::unique_ptr<QtRenderContext> QtRenderContext::create()
{
    QOpenGLContext* share = QOpenGLContext::globalShareContext();
    if (share == nullptr)
        return nullptr;
    std::unique_ptr<QtRenderContext> result(new QtRenderContext());
    result->surface_ = std::make_unique<QOffscreenSurface>();
    result->surface_->setFormat(share->format());
    result->surface_->create();
    result->context_ = std::make_unique<QOpenGLContext>();
    result->context_->setFormat(share->format());
    result->context_->setShareContext(share);
    if (!result->surface_->isValid() || !result->context_->create())
        return nullptr;
    return result;
}

QtRenderContext::~QtRenderContext()
{
    // The context lives on the render thread from its first use: it is released there
    // (doneCurrent) before the renderer's thread ends, and only deleted here.
}

void QtRenderContext::attachToThread(QThread* renderThread)
{
    // A context is made current only on the thread it belongs to, and Qt moves an object
    // only from the thread that owns it: this runs on the main thread before first use.
    context_->moveToThread(renderThread);
}

bool QtRenderContext::makeCurrent()
{
    return context_->makeCurrent(surface_.get());
}

void QtRenderContext::doneCurrent()
{
    context_->doneCurrent();
}

QOpenGLContext* QtRenderContext::qtContext()
{
    return context_.get();
}

} // namespace vidmira
