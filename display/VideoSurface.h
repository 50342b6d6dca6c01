#pragma once

#include "display/render/RenderInterfaces.h"

#include <QOpenGLWidget>

#include <atomic>
#include <memory>
#include <mutex>

namespace vidmira {

class DrawableChain;
class GlNearestSampler;
class GlProgram;
class GlQuadBuffer;

// The video on screen. It never draws on a timer of its own: the renderer publishes a
// picture and asks for a repaint, and paintGL only waits (on the GPU) for that picture's
// fence and draws it. Expose and resize repaint the last picture.
class VideoSurface final : public QOpenGLWidget, public RenderHost {
    Q_OBJECT

public:
    explicit VideoSurface(QWidget* parent = nullptr);
    ~VideoSurface() override;

    // Main thread: the pictures to show; nullptr shows black.
    void setDrawables(DrawableChain* drawables);

    QSize drawableSize() const override;
    void drawablePublished() override;
    bool canTakePicture() const override;
    void setPictureTakenHandler(std::function<void()> handler) override;

    // Paints presented since creation (for tests).
    int presentedCount() const { return presented_; }

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void storeDrawableSize();
    void releaseGl();

    mutable std::mutex sizeLock_;
    QSize drawableSize_;
    std::atomic<bool> repaintPending_{false};
    // A published picture the window has not drawn yet: the renderer holds its next frame
    // until paintGL takes this one, so that it never draws what nobody sees.
    std::atomic<bool> pictureWaiting_{false};
    std::function<void()> pictureTaken_;
    DrawableChain* drawables_ = nullptr;
    std::unique_ptr<GlProgram> program_;
    std::unique_ptr<GlQuadBuffer> quad_;
    std::unique_ptr<GlNearestSampler> sampler_;
    int presented_ = 0;
    QMetaObject::Connection contextConnection_;
};

} // namespace vidmira
