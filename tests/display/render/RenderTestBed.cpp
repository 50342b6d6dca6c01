#include "tests/display/render/RenderTestBed.h"

#include "display/render/Gl.h"
#include "platform/video/FourCharCode.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vidmira::testing {

bool RenderTestBed::start(VideoRenderer::Options options)
{
    auto context = EglTestContext::create(&error);
    if (!context)
        return false;
    renderer = VideoRenderer::create(std::make_unique<EglRenderContext>(std::move(context)), snapshots, host, options);
    if (!renderer)
        error = "the renderer could not be made";
    return renderer != nullptr;
}

std::optional<QImage> RenderTestBed::render(const platform::FramePtr& frame, std::optional<VideoColorMetadata> metadata)
{
    renderer->display(frame, metadata);
    renderer->waitUntilIdle();
    return renderer->readPresentedPicture();
}

QSize FakeWindow::size() const
{
    std::lock_guard guard(lock_);
    return size_;
}

void FakeWindow::resize(QSize size)
{
    std::lock_guard guard(lock_);
    size_ = size;
}

bool FakeWindow::beginPicture(RenderContext&)
{
    if (!canShow.load())
        return false;
    const QSize wanted = size();
    if (framebuffer_ == 0 || made_ != wanted) {
        release();
        glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, wanted.width(), wanted.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &framebuffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
        made_ = wanted;
    }
    return true;
}

void FakeWindow::endPicture(RenderContext&)
{
    // Read back as the screen shows it: GL's first row is the window's bottom one.
    QImage image(made_, QImage::Format_RGBA8888);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(image.bytesPerLine() / 4));
    glReadPixels(0, 0, image.width(), image.height(), GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    std::lock_guard guard(lock_);
    picture_ = image.mirrored(false, true);
    ++shown;
}

std::optional<QImage> FakeWindow::shownPicture() const
{
    std::lock_guard guard(lock_);
    return picture_;
}

void FakeWindow::release()
{
    if (framebuffer_ != 0)
        glDeleteFramebuffers(1, &framebuffer_);
    if (texture_ != 0)
        glDeleteTextures(1, &texture_);
    framebuffer_ = 0;
    texture_ = 0;
    made_ = QSize();
}

platform::FramePtr bgraFrame(int width, int height, const std::function<QColor(int x, int y)>& paint,
                             std::size_t padding)
{
    const std::size_t stride = static_cast<std::size_t>(width) * 4 + padding;
    auto frame = platform::VideoFrame::allocate(width, height, platform::pixelformat::bgra, stride);
    for (int y = 0; y < height; ++y) {
        auto* row = frame->mutablePlane(0) + stride * static_cast<std::size_t>(y);
        for (int x = 0; x < width; ++x) {
            const QColor c = paint(x, y);
            row[x * 4 + 0] = static_cast<std::uint8_t>(c.blue());
            row[x * 4 + 1] = static_cast<std::uint8_t>(c.green());
            row[x * 4 + 2] = static_cast<std::uint8_t>(c.red());
            row[x * 4 + 3] = 255;
        }
        for (std::size_t pad = static_cast<std::size_t>(width) * 4; pad < stride; ++pad)
            row[pad] = 0x7f;
    }
    return frame;
}

::testing::AssertionResult colorNear(QColor actual, QColor expected, int tolerance)
{
    if (std::abs(actual.red() - expected.red()) <= tolerance && std::abs(actual.green() - expected.green()) <= tolerance
        && std::abs(actual.blue() - expected.blue()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << actual.red() << ", " << actual.green() << ", " << actual.blue()
                                         << "), expected (" << expected.red() << ", " << expected.green() << ", "
                                         << expected.blue() << ")";
}

} // namespace vidmira::testing
