#pragma once

#include "platform/video/VideoFrame.h"

#include <QString>

#include <optional>

namespace vidmira {

// How a frame's planes reach the GPU.
enum class FrameUploadKind {
    bgra, // one packed plane, uploaded as it is
    biPlanarYuv, // a full-size luma plane and a half-size interleaved chroma plane
    unsupported,
};

FrameUploadKind frameUploadKind(std::uint32_t pixelFormat, int planeCount);

// The chroma plane's size of a bi-planar frame: the integer halves, rounded down.
int chromaWidth(int width);
int chromaHeight(int height);

// Why a frame's planes cannot hold its width and height (a stride shorter than a row or
// fewer rows than the picture), so that uploading it would read past its buffer; nothing
// when it fits. Only meaningful for the supported kinds.
std::optional<QString> frameLayoutProblem(const platform::VideoFrame& frame);

// Why a frame texture of this size cannot be drawn (a zero width or height); nothing
// when it can. Checked on every texture made, whichever path made it.
std::optional<QString> textureDimensionsProblem(int width, int height);

} // namespace vidmira
