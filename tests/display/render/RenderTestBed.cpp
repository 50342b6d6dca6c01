#include "tests/display/render/RenderTestBed.h"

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
