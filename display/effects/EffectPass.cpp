#include "display/effects/EffectPass.h"

#include "display/effects/EffectGL.h"
#include "effects/EffectUniforms.h"
#include "display/effects/VideoEffectEngine.h"

#include <QByteArray>

namespace vidmira {

namespace {

// The full-screen quad with v = 0 on the top edge: x, y, u, v for two triangles.
constexpr float effectQuad[24] = {
    -1, 1, 0, 0, -1, -1, 0, 1, 1, -1, 1, 1, -1, 1, 0, 0, 1, -1, 1, 1, 1, 1, 1, 0,
};

// The plain picture, scaled to its aspect-fit rectangle; clip y is turned over for a
// top-row-first target so that v = 0 lands on row 0.
constexpr const char* pictureVertex = "#version 330 core\n"
                                      "layout(location = 0) in vec2 position;\n"
                                      "layout(location = 1) in vec2 texCoord;\n"
                                      "uniform vec2 scale;\n"
                                      "uniform float flipY;\n"
                                      "out vec2 uv;\n"
                                      "void main()\n"
                                      "{\n"
                                      "    uv = texCoord;\n"
                                      "    gl_Position = vec4(position.x * scale.x, position.y * scale.y * flipY, 0.0, 1.0);\n"
                                      "}\n";
constexpr const char* pictureFragment = "#version 330 core\n"
                                        "uniform sampler2D picture;\n"
                                        "in vec2 uv;\n"
                                        "out vec4 colour;\n"
                                        "void main() { colour = vec4(texture(picture, uv).rgb, 1.0); }\n";

GLuint compiled(GLenum stage, const char* text)
{
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    return shader;
}

GLuint linkPictureProgram()
{
    const GLuint vertex = compiled(GL_VERTEX_SHADER, pictureVertex);
    const GLuint fragment = compiled(GL_FRAGMENT_SHADER, pictureFragment);
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        glDeleteProgram(program);
        return 0;
    }
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "picture"), 0);
    return program;
}

void useLinearClamp(GLenum target)
{
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

} // namespace

EffectPass::EffectPass()
{
    glGenVertexArrays(1, &quadArray_);
    glGenBuffers(1, &quadBuffer_);
    glBindVertexArray(quadArray_);
    glBindBuffer(GL_ARRAY_BUFFER, quadBuffer_);
    glBufferData(GL_ARRAY_BUFFER, sizeof effectQuad, effectQuad, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), reinterpret_cast<void*>(2 * sizeof(float)));
    glBindVertexArray(0);
    pictureProgram_ = linkPictureProgram();
    pictureScale_ = pictureProgram_ ? glGetUniformLocation(pictureProgram_, "scale") : -1;
    pictureFlip_ = pictureProgram_ ? glGetUniformLocation(pictureProgram_, "flipY") : -1;
}

EffectPass::~EffectPass()
{
    releaseScreenTexture();
    glDeleteProgram(pictureProgram_);
    glDeleteBuffers(1, &quadBuffer_);
    glDeleteVertexArrays(1, &quadArray_);
}

void EffectPass::releaseScreenTexture()
{
    glDeleteFramebuffers(1, &screenFramebuffer_);
    glDeleteTextures(1, &screenTexture_);
    screenFramebuffer_ = 0;
    screenTexture_ = 0;
    screenSize_ = {};
}

bool EffectPass::prepareScreenTexture(QSize size)
{
    if (screenTexture_ != 0 && screenSize_ == size)
        return true;
    releaseScreenTexture();
    screenSize_ = size;
    glGenTextures(1, &screenTexture_);
    glBindTexture(GL_TEXTURE_2D, screenTexture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.width(), size.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // The host's sampler for every effect: linear filtering, clamped at the edges.
    useLinearClamp(GL_TEXTURE_2D);
    glGenFramebuffers(1, &screenFramebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, screenFramebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, screenTexture_, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete)
        releaseScreenTexture();
    return complete;
}

void EffectPass::drawPlainPicture(unsigned picture, QSize frameSize, const EffectTarget& target)
{
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glViewport(0, 0, target.size.width(), target.size.height());
    glDisable(GL_BLEND);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    if (pictureProgram_ == 0 || frameSize.isEmpty() || target.size.isEmpty())
        return;
    const AspectFitScale scale = aspectFitScale(frameSize, target.size);
    glUseProgram(pictureProgram_);
    glUniform2f(pictureScale_, scale.x, scale.y);
    glUniform1f(pictureFlip_, target.topRowFirst ? -1.0f : 1.0f);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, picture);
    glBindVertexArray(quadArray_);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glBindVertexArray(0);
}

bool EffectPass::draw(VideoEffectEngine& engine, const VideoEffect& effect, const std::vector<float>& parameters,
                      unsigned picture, QSize frameSize, const EffectTarget& target, double now,
                      const PictureDrawer& drawPicture)
{
    if (frameSize.width() < 1 || frameSize.height() < 1 || target.size.width() < 1 || target.size.height() < 1)
        return false;
    const std::optional<EffectProgram> program = engine.program(effect);
    if (!program)
        return false;
    if (!prepareScreenTexture(target.size))
        return false;

    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);

    const EffectTarget screen{screenFramebuffer_, target.size, true};
    if (drawPicture) {
        glBindFramebuffer(GL_FRAMEBUFFER, screenFramebuffer_);
        glViewport(0, 0, target.size.width(), target.size.height());
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        drawPicture(target.size);
    } else {
        drawPlainPicture(picture, frameSize, screen);
    }

    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glViewport(0, 0, target.size.width(), target.size.height());
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);

    const float time = clock_.effectFrame(now);
    const EffectUniforms uniforms = makeEffectUniforms(frameSize, target.size, time, parameters);
    glUseProgram(program->program);
    glUniform1i(program->source, 0);
    glUniform2fv(program->resolution, 1, uniforms.resolution());
    glUniform2fv(program->videoOrigin, 1, uniforms.videoOrigin());
    glUniform2fv(program->videoSize, 1, uniforms.videoSize());
    glUniform1f(program->time, uniforms.time());
    glUniform1fv(program->params, effectParameterSlots, uniforms.params());
    glUniform1f(program->flipY, target.topRowFirst ? -1.0f : 1.0f);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, screenTexture_);
    glBindVertexArray(quadArray_);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glBindVertexArray(0);
    glUseProgram(0);
    return true;
}

} // namespace vidmira
