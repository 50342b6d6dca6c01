#include "display/VideoSurface.h"

#include "display/render/DrawableChain.h"
#include "display/render/GlResources.h"
#include "display/render/ShaderSources.h"

#include <QMetaObject>
#include <QOpenGLContext>
#include <QResizeEvent>

namespace vidmira {

VideoSurface::VideoSurface(QWidget* parent)
    : QOpenGLWidget(parent)
{
    // paintGL covers the whole surface every time, so the framebuffer need not be cleared
    // before it: on a software GL that clear is one more full-screen pass per picture.
    setUpdateBehavior(QOpenGLWidget::PartialUpdate);
    setMouseTracking(true);
    storeDrawableSize();
}

VideoSurface::~VideoSurface()
{
    disconnect(contextConnection_);
    makeCurrent();
    releaseGl();
    doneCurrent();
}

void VideoSurface::releaseGl()
{
    program_.reset();
    quad_.reset();
    sampler_.reset();
}

void VideoSurface::setDrawables(DrawableChain* drawables)
{
    drawables_ = drawables;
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

bool VideoSurface::canTakePicture() const
{
    return !pictureWaiting_.load();
}

void VideoSurface::setPictureTakenHandler(std::function<void()> handler)
{
    pictureTaken_ = std::move(handler);
}

void VideoSurface::drawablePublished()
{
    pictureWaiting_.store(true);
    // One repaint request in flight at a time; the render thread never waits for it.
    if (repaintPending_.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            repaintPending_.store(false);
            update();
        },
        Qt::QueuedConnection);
}

void VideoSurface::resizeEvent(QResizeEvent* event)
{
    QOpenGLWidget::resizeEvent(event);
    storeDrawableSize();
}

void VideoSurface::initializeGL()
{
    auto built = GlProgram::build(shaders::quadVertex, shaders::plainFragment);
    if (auto* program = std::get_if<GlProgram>(&built)) {
        program_ = std::make_unique<GlProgram>(std::move(*program));
        program_->use();
        glUniform1i(program_->uniform("picture"), 0);
        glUniform1f(program_->uniform("clipYScale"), 1.0f);
        glUseProgram(0);
    }
    sampler_ = std::make_unique<GlNearestSampler>();
    if (!sampler_->create())
        sampler_.reset();
    quad_ = std::make_unique<GlQuadBuffer>();
    if (!quad_->create())
        quad_.reset();
    contextConnection_ = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
        makeCurrent();
        releaseGl();
        doneCurrent();
    });
}

void VideoSurface::resizeGL(int, int)
{
    storeDrawableSize();
}

void VideoSurface::paintGL()
{
    if (drawables_ == nullptr || !program_ || !quad_) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    const auto presented = drawables_->acquireLatest();
    if (!presented) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    const qreal ratio = devicePixelRatioF();
    const QSize pixels(static_cast<int>(width() * ratio), static_cast<int>(height() * ratio));
    glViewport(0, 0, pixels.width(), pixels.height());
    // The picture covers the whole surface, so no clear goes before it.
    glDisable(GL_BLEND);
    program_->use();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, presented->texture);
    if (sampler_)
        sampler_->bind(presented->size == pixels);
    quad_->draw(fullScreenQuad());
    if (sampler_)
        sampler_->bind(false);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
    drawables_->finishedReading(presented->slot);
    ++presented_;
    // The window has the picture: the renderer may draw the next one now.
    pictureWaiting_.store(false);
    if (pictureTaken_)
        pictureTaken_();
}

} // namespace vidmira
