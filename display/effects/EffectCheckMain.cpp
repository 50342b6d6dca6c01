// vidmira-effect-check: compiles the effect source on standard input on the GL driver of
// the windowing platform it is given, then draws one frame of it, and writes what it found
// to standard output (the lines of EffectCheck.h). The application runs it within a time
// and memory limit, so that a source that crashes the compiler or makes it grow without
// bound takes only this process down.
#include "effects/EffectCheck.h"
#include "display/effects/EffectGL.h"
#include "display/effects/EffectPass.h"
#include "effects/EffectUniforms.h"
#include "display/effects/VideoEffectEngine.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSurfaceFormat>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <memory>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace vidmira;

namespace {

void put(const QByteArray& line)
{
    qsizetype written = 0;
    while (written < line.size()) {
        const ssize_t put = ::write(STDOUT_FILENO, line.constData() + written, size_t(line.size() - written));
        if (put <= 0)
            return;
        written += put;
    }
}

// Ends at once: no destructor and no exit handler runs after the verdict, so that nothing
// the driver does on the way out can change it.
[[noreturn]] void finish(const QByteArray& line)
{
    put(line);
    ::_exit(0);
}

QString readSource()
{
    QByteArray bytes;
    char piece[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, piece, sizeof piece);
        if (got <= 0)
            break;
        bytes.append(piece, got);
        if (bytes.size() > effectCheckMaxSourceBytes)
            finish(effectCheckCompileFailureLine(QStringLiteral("The effect's source is larger than 1 MiB.")));
    }
    return QString::fromUtf8(bytes);
}

GLuint makeTexture(int width, int height, GLenum filter)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return texture;
}

} // namespace

int main(int argc, char** argv)
{
    // A crash here is an expected outcome: no core file is written for it, and the helper
    // does not outlive the application that waits for it.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() == 1)
        return 1;

    const QString source = readSource();
    QGuiApplication application(argc, argv);
    QSurfaceFormat format;
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    QOpenGLContext context;
    context.setFormat(format);
    QOffscreenSurface surface;
    if (!context.create()
        || (surface.setFormat(context.format()), surface.create(), !surface.isValid())
        || !context.makeCurrent(&surface))
        finish(effectCheckCompileFailureLine(QStringLiteral("OpenGL is not available on this system.")));

    VideoEffect effect;
    effect.id = QStringLiteral("check");
    effect.name = QStringLiteral("check");
    effect.source = source;
    if (const std::optional<QString> problem = VideoEffectEngine::validate(effect)) {
        if (*problem == QLatin1String("The effect has no 'effectMain' fragment function."))
            finish(effectCheckNoEffectMainLine());
        finish(effectCheckCompileFailureLine(*problem));
    }
    put(effectCheckCompiledLine());

    // A frame as the renderer draws it. A tiny one first builds the driver's code for the
    // shader; then a quarter of a common window size is timed, and the whole frame's time
    // reckoned from it, so that an effect of seconds per frame is known in a fraction of that.
    std::unique_ptr<VideoEffectEngine> engine = VideoEffectEngine::make();
    if (!engine)
        finish(effectCheckCompileFailureLine(QStringLiteral("OpenGL is not available on this system.")));
    EffectPass pass;
    const QSize size(effectCheckFrameWidth / 2, effectCheckFrameHeight / 2);
    const GLuint picture = makeTexture(size.width(), size.height(), GL_LINEAR);
    const GLuint drawable = makeTexture(size.width(), size.height(), GL_NEAREST);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, drawable, 0);
    const std::vector<float> parameters(effectParameterSlots, 0.0f);
    if (!pass.draw(*engine, effect, parameters, picture, size, EffectTarget{framebuffer, QSize(16, 16), true}, 0.0)) {
        // It compiled on its own but did not link with the renderer's vertex stage.
        QString log = engine->compileError(effect.id).value_or(QString());
        log.remove(QStringLiteral("Effect 'check' failed to compile: "));
        finish(effectCheckCompileFailureLine(log));
    }
    glFinish();
    // A busy machine makes any one draw slow: the fastest of a few counts, and a frame far
    // beyond the limit needs no second look.
    double fastest = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto started = std::chrono::steady_clock::now();
        pass.draw(*engine, effect, parameters, picture, size, EffectTarget{framebuffer, size, true}, 0.0);
        glFinish();
        const double frame = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() * 4;
        fastest = attempt == 0 ? frame : std::min(fastest, frame);
        if (fastest <= effectCheckFrameLimitSeconds || fastest > 4 * effectCheckFrameLimitSeconds)
            break;
    }
    finish(effectCheckDrawnLine(fastest));
}
