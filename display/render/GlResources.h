#pragma once

#include "display/render/Gl.h"
#include "display/render/RenderGeometry.h"

#include <QSize>
#include <QString>

#include <optional>
#include <variant>
#include <vector>

namespace vidmira {

// GL objects owned by one context and deleted on its thread, with that context current.

class GlTexture {
public:
    GlTexture() = default;
    ~GlTexture() { reset(); }
    GlTexture(GlTexture&& other) noexcept { *this = std::move(other); }
    GlTexture& operator=(GlTexture&& other) noexcept;

    // Allocates (or re-allocates when the size or format differs) a linear, edge-clamped
    // texture without mipmaps; false when GL refuses.
    bool ensure(QSize size, GLenum internalFormat, GLenum format);
    // Uploads rows top first, rowLength pixels apart (0: tightly packed).
    void upload(const void* pixels, GLenum format, int rowLength, int alignment);
    void reset();

    GLuint id() const { return id_; }
    QSize size() const { return size_; }
    bool valid() const { return id_ != 0; }

private:
    GLuint id_ = 0;
    QSize size_;
    GLenum internalFormat_ = 0;
};

// A sampler that reads the nearest texel. Bound over a texture drawn pixel for pixel, where
// it gives what linear filtering gives at a fraction of the cost on a software GL.
class GlNearestSampler {
public:
    GlNearestSampler() = default;
    ~GlNearestSampler() { reset(); }
    GlNearestSampler(const GlNearestSampler&) = delete;
    GlNearestSampler& operator=(const GlNearestSampler&) = delete;

    bool create();
    void reset();
    // Texture unit 0 samples nearest while pixelForPixel holds, as the texture says otherwise.
    void bind(bool pixelForPixel) const;

private:
    GLuint id_ = 0;
};

// A texture with a framebuffer that renders into it.
class GlRenderTarget {
public:
    GlRenderTarget() = default;
    ~GlRenderTarget() { reset(); }
    GlRenderTarget(GlRenderTarget&& other) noexcept { *this = std::move(other); }
    GlRenderTarget& operator=(GlRenderTarget&& other) noexcept;

    // Kept while the size is unchanged; made anew otherwise. False when GL refuses.
    bool ensure(QSize size);
    // Binds the framebuffer and sets the viewport to the whole target.
    void bind() const;
    void reset();

    const GlTexture& texture() const { return texture_; }
    QSize size() const { return texture_.size(); }
    bool valid() const { return framebuffer_ != 0; }

private:
    GlTexture texture_;
    GLuint framebuffer_ = 0;
};

class GlProgram {
public:
    GlProgram() = default;
    ~GlProgram() { reset(); }
    GlProgram(GlProgram&& other) noexcept { *this = std::move(other); }
    GlProgram& operator=(GlProgram&& other) noexcept;

    // The compiler's or linker's text on failure.
    static std::variant<GlProgram, QString> build(const char* vertexSource, const char* fragmentSource);

    void use() const { glUseProgram(id_); }
    GLint uniform(const char* name) const { return glGetUniformLocation(id_, name); }
    void reset();
    GLuint id() const { return id_; }

private:
    GLuint id_ = 0;
};

// The quad's vertex array: one buffer of six (x, y, u, v) vertices, refilled per draw.
class GlQuadBuffer {
public:
    GlQuadBuffer() = default;
    ~GlQuadBuffer() { reset(); }
    GlQuadBuffer(const GlQuadBuffer&) = delete;
    GlQuadBuffer& operator=(const GlQuadBuffer&) = delete;

    bool create();
    void draw(const Quad& quad) const;
    // Several quads in one draw call.
    void draw(const std::vector<Quad>& quads) const;
    void reset();

private:
    GLuint vertexArray_ = 0;
    GLuint buffer_ = 0;
    mutable std::size_t capacity_ = 1;
};

} // namespace vidmira
