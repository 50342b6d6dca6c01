#include "display/render/GlResources.h"

#include <utility>

namespace vidmira {

GlTexture& GlTexture::operator=(GlTexture&& other) noexcept
{
    if (this != &other) {
        reset();
        id_ = std::exchange(other.id_, 0);
        size_ = std::exchange(other.size_, {});
        internalFormat_ = std::exchange(other.internalFormat_, 0);
    }
    return *this;
}

bool GlTexture::ensure(QSize size, GLenum internalFormat, GLenum format)
{
    if (id_ != 0 && size_ == size && internalFormat_ == internalFormat)
        return true;
    reset();
    glGenTextures(1, &id_);
    if (id_ == 0)
        return false;
    glBindTexture(GL_TEXTURE_2D, id_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    while (glGetError() != GL_NO_ERROR) {
    }
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), size.width(), size.height(), 0, format,
                 GL_UNSIGNED_BYTE, nullptr);
    if (glGetError() != GL_NO_ERROR) {
        reset();
        return false;
    }
    size_ = size;
    internalFormat_ = internalFormat;
    return true;
}

void GlTexture::upload(const void* pixels, GLenum format, int rowLength, int alignment)
{
    glBindTexture(GL_TEXTURE_2D, id_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size_.width(), size_.height(), format, GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

void GlTexture::reset()
{
    if (id_ != 0)
        glDeleteTextures(1, &id_);
    id_ = 0;
    size_ = {};
    internalFormat_ = 0;
}

GlRenderTarget& GlRenderTarget::operator=(GlRenderTarget&& other) noexcept
{
    if (this != &other) {
        reset();
        texture_ = std::move(other.texture_);
        framebuffer_ = std::exchange(other.framebuffer_, 0);
    }
    return *this;
}

bool GlRenderTarget::ensure(QSize size)
{
    if (framebuffer_ != 0 && texture_.size() == size)
        return true;
    reset();
    if (!texture_.ensure(size, GL_RGBA8, GL_RGBA))
        return false;
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_.id(), 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) {
        reset();
        return false;
    }
    return true;
}

void GlRenderTarget::bind() const
{
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glViewport(0, 0, texture_.size().width(), texture_.size().height());
}

void GlRenderTarget::reset()
{
    if (framebuffer_ != 0)
        glDeleteFramebuffers(1, &framebuffer_);
    framebuffer_ = 0;
    texture_.reset();
}

GlProgram& GlProgram::operator=(GlProgram&& other) noexcept
{
    if (this != &other) {
        reset();
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

namespace {

QString shaderLog(GLuint shader)
{
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    QByteArray text(std::max(length, 1), '\0');
    glGetShaderInfoLog(shader, length, nullptr, text.data());
    return QString::fromUtf8(text).trimmed();
}

GLuint compile(GLenum kind, const char* source, QString& error)
{
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        error = shaderLog(shader);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

} // namespace

std::variant<GlProgram, QString> GlProgram::build(const char* vertexSource, const char* fragmentSource)
{
    QString error;
    const GLuint vertex = compile(GL_VERTEX_SHADER, vertexSource, error);
    if (vertex == 0)
        return error;
    const GLuint fragment = compile(GL_FRAGMENT_SHADER, fragmentSource, error);
    if (fragment == 0) {
        glDeleteShader(vertex);
        return error;
    }
    GlProgram program;
    program.id_ = glCreateProgram();
    glAttachShader(program.id_, vertex);
    glAttachShader(program.id_, fragment);
    glLinkProgram(program.id_);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = GL_FALSE;
    glGetProgramiv(program.id_, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        GLint length = 0;
        glGetProgramiv(program.id_, GL_INFO_LOG_LENGTH, &length);
        QByteArray text(std::max(length, 1), '\0');
        glGetProgramInfoLog(program.id_, length, nullptr, text.data());
        return QString::fromUtf8(text).trimmed();
    }
    return program;
}

void GlProgram::reset()
{
    if (id_ != 0)
        glDeleteProgram(id_);
    id_ = 0;
}

bool GlQuadBuffer::create()
{
    glGenVertexArrays(1, &vertexArray_);
    glGenBuffers(1, &buffer_);
    if (vertexArray_ == 0 || buffer_ == 0)
        return false;
    glBindVertexArray(vertexArray_);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    glBufferData(GL_ARRAY_BUFFER, sizeof(Quad), nullptr, GL_STREAM_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(QuadVertex), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(QuadVertex),
                          reinterpret_cast<const void*>(2 * sizeof(float)));
    glBindVertexArray(0);
    return true;
}

void GlQuadBuffer::draw(const Quad& quad) const
{
    glBindVertexArray(vertexArray_);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(Quad), quad.data());
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glBindVertexArray(0);
}

void GlQuadBuffer::draw(const std::vector<Quad>& quads) const
{
    if (quads.empty())
        return;
    glBindVertexArray(vertexArray_);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    const auto bytes = static_cast<GLsizeiptr>(quads.size() * sizeof(Quad));
    if (quads.size() > capacity_) {
        glBufferData(GL_ARRAY_BUFFER, bytes, quads.data(), GL_STREAM_DRAW);
        capacity_ = quads.size();
    } else {
        glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, quads.data());
    }
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(quads.size() * 6));
    glBindVertexArray(0);
}

void GlQuadBuffer::reset()
{
    if (buffer_ != 0)
        glDeleteBuffers(1, &buffer_);
    if (vertexArray_ != 0)
        glDeleteVertexArrays(1, &vertexArray_);
    buffer_ = 0;
    vertexArray_ = 0;
    capacity_ = 1;
}

bool GlNearestSampler::create()
{
    glGenSamplers(1, &id_);
    if (id_ == 0)
        return false;
    glSamplerParameteri(id_, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glSamplerParameteri(id_, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glSamplerParameteri(id_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(id_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return true;
}

void GlNearestSampler::reset()
{
    if (id_ != 0)
        glDeleteSamplers(1, &id_);
    id_ = 0;
}

void GlNearestSampler::bind(bool pixelForPixel) const
{
    glBindSampler(0, pixelForPixel ? id_ : 0);
}

} // namespace vidmira
