#pragma once

#include "display/render/RenderInterfaces.h"

#include <memory>

class QOpenGLContext;
class QOffscreenSurface;

namespace vidmira {

// Before the application object exists: every GL context of the process shares its
// textures and fences, and asks for GL 3.3 core, so that the renderer's context and the
// video surface's meet.
void configureVideoSurfaces();

// The renderer's context: shares with the application's global context and is current
// on an offscreen surface on the render thread, and on the video's window for each
// picture shown there.
class QtRenderContext final : public RenderContext {
public:
    // Main thread. Nothing when no such context can be made.
    static std::unique_ptr<QtRenderContext> create();
    ~QtRenderContext() override;

    void attachToThread(QThread* renderThread) override;
    bool makeCurrent() override;
    void doneCurrent() override;
    QOpenGLContext* qtContext() override;

private:
    QtRenderContext() = default;
    std::unique_ptr<QOffscreenSurface> surface_;
    std::unique_ptr<QOpenGLContext> context_;
};

} // namespace vidmira
