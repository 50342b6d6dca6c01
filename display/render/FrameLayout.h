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

} // namespace vidmira
