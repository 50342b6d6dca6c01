#include "display/effects/VideoEffectEngine.h"

#include "foundation/Console.h"
#include "display/effects/EffectGL.h"
#include "display/effects/EffectShaderText.h"
#include "effects/MetalSourceCheck.h"

#include <QByteArray>

#include <algorithm>
#include <vector>

namespace vidmira {

namespace {

// The info log of a shader or program, read with the matching pair of GL calls.
template <typename GetInteger, typename GetLog>
QString infoLog(GLuint object, GetInteger getInteger, GetLog getLog)
{
    GLint length = 0;
    getInteger(object, GL_INFO_LOG_LENGTH, &length);
    std::vector<char> text(size_t(std::max(length, 1)), '\0');
    getLog(object, GLsizei(text.size()), nullptr, text.data());
    return QString::fromUtf8(text.data()).trimmed();
}

QString shaderLog(GLuint shader) { return infoLog(shader, glGetShaderiv, glGetShaderInfoLog); }
QString programLog(GLuint program) { return infoLog(program, glGetProgramiv, glGetProgramInfoLog); }

// A compiled shader, or 0 with the compiler's log.
GLuint compileShader(GLenum stage, const QByteArray& text, QString* log)
{
    const GLuint shader = glCreateShader(stage);
    if (shader == 0) {
        *log = QStringLiteral("OpenGL is not available on this system.");
        return 0;
    }
    const char* data = text.constData();
    const GLint length = GLint(text.size());
    glShaderSource(shader, 1, &data, &length);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE)
        return shader;
    *log = shaderLog(shader);
    if (log->isEmpty())
        *log = QStringLiteral("The shader compiler gave no reason.");
    glDeleteShader(shader);
    return 0;
}

enum class Failure { none, compile, noEffectMain, link };

struct Build {
    GLuint program = 0;
    Failure failure = Failure::none;
    QString log;
};

// Three steps, so that the reason can be told apart: the source after the prelude alone
// (its own mistakes), then with the epilogue (effectMain missing or not of the contract's
// form), then linked with the vertex stage.
Build buildProgram(const QString& source, GLuint vertexShader)
{
    Build build;
    if (looksLikeMetalSource(source)) {
        build.failure = Failure::compile;
        build.log = metalSourceMessage();
        return build;
    }
    GLuint stage = compileShader(GL_FRAGMENT_SHADER, effectStageSource(source), &build.log);
    if (stage == 0) {
        build.failure = Failure::compile;
        return build;
    }
    glDeleteShader(stage);
    QString ignored;
    const GLuint fragment = compileShader(GL_FRAGMENT_SHADER, effectProgramSource(source), &ignored);
    if (fragment == 0) {
        build.failure = Failure::noEffectMain;
        return build;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertexShader);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    glDetachShader(program, vertexShader);
    glDetachShader(program, fragment);
    glDeleteShader(fragment);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        build.failure = Failure::link;
        build.log = programLog(program);
        glDeleteProgram(program);
        return build;
    }
    build.program = program;
    return build;
}

EffectProgram locate(GLuint program)
{
    EffectProgram located;
    located.program = program;
    located.source = glGetUniformLocation(program, "vm_source");
    located.resolution = glGetUniformLocation(program, "vm_uniforms.resolution");
    located.videoOrigin = glGetUniformLocation(program, "vm_uniforms.videoOrigin");
    located.videoSize = glGetUniformLocation(program, "vm_uniforms.videoSize");
    located.time = glGetUniformLocation(program, "vm_uniforms.time");
    located.params = glGetUniformLocation(program, "vm_uniforms.params[0]");
    located.flipY = glGetUniformLocation(program, "vm_flipY");
    return located;
}

} // namespace

std::unique_ptr<VideoEffectEngine> VideoEffectEngine::make()
{
    QString log;
    const GLuint vertex = compileShader(GL_VERTEX_SHADER, QByteArray(effectVertexShader()), &log);
    if (vertex == 0) {
        Console::log(QStringLiteral("❌ VideoEffectEngine: the effect vertex stage did not compile: ") + log);
        return nullptr;
    }
    return std::unique_ptr<VideoEffectEngine>(new VideoEffectEngine(vertex));
}

VideoEffectEngine::VideoEffectEngine(unsigned vertexShader)
    : vertexShader_(vertexShader)
{
}

VideoEffectEngine::~VideoEffectEngine()
{
    for (auto& [id, cached] : pipelineCache_)
        glDeleteProgram(cached.program.program);
    glDeleteShader(vertexShader_);
}

std::optional<EffectProgram> VideoEffectEngine::program(const VideoEffect& effect)
{
    {
        std::lock_guard guard(lock_);
        if (auto cached = pipelineCache_.find(effect.id);
            cached != pipelineCache_.end() && cached->second.source == effect.source)
            return cached->second.program;
        if (auto failed = failedSources_.find(effect.id);
            failed != failedSources_.end() && failed->second == effect.source)
            return std::nullopt;
    }
    // Compiled outside the lock, so a slow compile never blocks the settings window's
    // reads of the stored errors.
    const Build build = buildProgram(effect.source, vertexShader_);
    switch (build.failure) {
    case Failure::none:
        break;
    case Failure::noEffectMain:
        recordError(QStringLiteral("Effect '%1' has no 'effectMain' fragment function.").arg(effect.name), effect);
        return std::nullopt;
    case Failure::compile:
    case Failure::link:
        recordError(QStringLiteral("Effect '%1' failed to compile: %2").arg(effect.name, build.log), effect);
        return std::nullopt;
    }
    const EffectProgram located = locate(build.program);
    std::lock_guard guard(lock_);
    if (auto old = pipelineCache_.find(effect.id); old != pipelineCache_.end())
        glDeleteProgram(old->second.program.program);
    pipelineCache_[effect.id] = CachedProgram{effect.source, located};
    compileErrors_.erase(effect.id);
    failedSources_.erase(effect.id);
    return located;
}

void VideoEffectEngine::recordError(const QString& message, const VideoEffect& effect)
{
    Console::log(QStringLiteral("⚠️ ") + message);
    std::lock_guard guard(lock_);
    compileErrors_[effect.id] = message;
    failedSources_[effect.id] = effect.source;
}

std::optional<QString> VideoEffectEngine::compileError(const QString& effectID) const
{
    std::lock_guard guard(lock_);
    if (auto found = compileErrors_.find(effectID); found != compileErrors_.end())
        return found->second;
    return std::nullopt;
}

std::optional<QString> VideoEffectEngine::validate(const VideoEffect& effect)
{
    // Without a current context every GL call does nothing and glGetString gives null.
    if (glGetString(GL_VERSION) == nullptr)
        return QStringLiteral("OpenGL is not available on this system.");
    QString log;
    const GLuint vertex = compileShader(GL_VERTEX_SHADER, QByteArray(effectVertexShader()), &log);
    if (vertex == 0)
        return log;
    const Build build = buildProgram(effect.source, vertex);
    glDeleteShader(vertex);
    if (build.program != 0)
        glDeleteProgram(build.program);
    switch (build.failure) {
    case Failure::none:
        return std::nullopt;
    case Failure::noEffectMain:
        return QStringLiteral("The effect has no 'effectMain' fragment function.");
    case Failure::compile:
    case Failure::link:
        return build.log;
    }
    return std::nullopt;
}

} // namespace vidmira
