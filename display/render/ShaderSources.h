#pragma once

namespace vidmira::shaders {

// Every pass draws a quad of (x, y, u, v) vertices at attribute locations 0 and 1.
// clipYScale is -1 for targets that are sampled again (they stay top-row-first) and 1
// for the window's own framebuffer.
extern const char* const quadVertex;

// Samples "picture" at (u, 1 - v); converts Display P3 to sRGB when convertDisplayP3 is
// set (with the matrix in p3ToSrgb).
extern const char* const passthroughFragment;
// Samples "picture" at (u, 1 - v) and nothing more: the cheapest full-screen pass, for
// pictures that need no colour conversion.
extern const char* const plainFragment;
// Bi-planar Y'CbCr (luma in "lumaPlane", CbCr in "chromaPlane") to RGB, opaque.
extern const char* const yuvToRgbFragment;
// Unsharp mask over the four neighbours at texelSize; strength 0 is the identity.
extern const char* const sharpenFragment;
// The enlarging pass: a 4 x 4 Lanczos-2 filter whose result is held within the four
// nearest source texels, so that edges do not ring.
extern const char* const upscaleFragment;

} // namespace vidmira::shaders
