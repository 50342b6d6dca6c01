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

void VideoSurface::drawablePublished()
{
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
    auto built = GlProgram::build(shaders::quadVertex, shaders::passthroughFragment);
    if (auto* program = std::get_if<GlProgram>(&built)) {
        program_ = std::make_unique<GlProgram>(std::move(*program));
        program_->use();
        glUniform1i(program_->uniform("picture"), 0);
        glUniform1i(program_->uniform("convertDisplayP3"), 0);
        glUniform1f(program_->uniform("clipYScale"), 1.0f);
        glUseProgram(0);
    }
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
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    if (drawables_ == nullptr || !program_ || !quad_)
        return;
    const auto presented = drawables_->acquireLatest();
    if (!presented)
        return;
    const qreal ratio = devicePixelRatioF();
    glViewport(0, 0, static_cast<int>(width() * ratio), static_cast<int>(height() * ratio));
    glDisable(GL_BLEND);
    program_->use();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, presented->texture);
    quad_->draw(fullScreenQuad());
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
    drawables_->finishedReading(presented->slot);
    ++presented_;
}

} // namespace vidmira
