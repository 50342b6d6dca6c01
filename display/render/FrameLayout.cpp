#include "display/render/FrameLayout.h"

#include "platform/video/FourCharCode.h"

namespace vidmira {

FrameUploadKind frameUploadKind(std::uint32_t pixelFormat, int planeCount)
{
    if (pixelFormat == platform::pixelformat::bgra && planeCount == 1)
        return FrameUploadKind::bgra;
    if (pixelFormat == platform::pixelformat::nv12 && planeCount == 2)
        return FrameUploadKind::biPlanarYuv;
    return FrameUploadKind::unsupported;
}

int chromaWidth(int width)
{
    return width / 2;
}

int chromaHeight(int height)
{
    return height / 2;
}

namespace {

std::optional<QString> planeProblem(const platform::VideoFrame& frame, int plane, std::size_t rowBytes, int rows)
{
    if (frame.stride(plane) >= rowBytes && frame.rows(plane) >= rows)
        return std::nullopt;
    return QStringLiteral("❌ Frame not drawn: plane %1 has stride %2 and %3 rows, a %4x%5 picture needs %6 and %7")
        .arg(plane)
        .arg(frame.stride(plane))
        .arg(frame.rows(plane))
        .arg(frame.width())
        .arg(frame.height())
        .arg(rowBytes)
        .arg(rows);
}

} // namespace

std::optional<QString> frameLayoutProblem(const platform::VideoFrame& frame)
{
    const auto width = static_cast<std::size_t>(frame.width());
    switch (frameUploadKind(frame.pixelFormat(), frame.planeCount())) {
    case FrameUploadKind::bgra:
        return planeProblem(frame, 0, width * 4, frame.height());
    case FrameUploadKind::biPlanarYuv:
        if (auto problem = planeProblem(frame, 0, width, frame.height()))
            return problem;
        return planeProblem(frame, 1, static_cast<std::size_t>(chromaWidth(frame.width())) * 2,
                            chromaHeight(frame.height()));
    case FrameUploadKind::unsupported:
        break;
    }
    return std::nullopt;
}

std::optional<QString> textureDimensionsProblem(int width, int height)
{
    if (width >= 1 && height >= 1)
        return std::nullopt;
    return QStringLiteral("❌ Final texture validation failed - invalid dimensions: ") + QString::number(width) + u'x'
        + QString::number(height);
}

} // namespace vidmira
