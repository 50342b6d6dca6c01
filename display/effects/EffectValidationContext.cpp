#include "display/effects/EffectValidationContext.h"

#include "display/effects/VideoEffectEngine.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSurfaceFormat>

#include <memory>

namespace vidmira {

namespace {

struct ValidationContext {
    std::unique_ptr<QOffscreenSurface> surface;
    std::unique_ptr<QOpenGLContext> context;
};

ValidationContext* makeValidationContext()
{
    // Windowing needs a GUI application; a core one (a tool, a test) has no GL here.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return nullptr;
    QSurfaceFormat format;
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    auto made = std::make_unique<ValidationContext>();
    made->context = std::make_unique<QOpenGLContext>();
    made->context->setFormat(format);
    if (!made->context->create())
        return nullptr;
    made->surface = std::make_unique<QOffscreenSurface>();
    made->surface->setFormat(made->context->format());
    made->surface->create();
    if (!made->surface->isValid())
        return nullptr;
    return made.release();
}

} // namespace

std::optional<QString> validateEffectOnOffscreenContext(const VideoEffect& effect)
{
    // Kept for the life of the process: imports are rare, and making a context is slow.
    static ValidationContext* const shared = makeValidationContext();
    if (shared == nullptr || !shared->context->makeCurrent(shared->surface.get()))
        return QStringLiteral("OpenGL is not available on this system.");
    std::optional<QString> result = VideoEffectEngine::validate(effect);
    shared->context->doneCurrent();
    return result;
}

} // namespace vidmira
