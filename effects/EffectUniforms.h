#pragma once

#include <QByteArray>
#include <QSize>

#include <array>
#include <vector>

namespace vidmira {

// How many parameter values reach a shader; further parameters are listed and stored but
// never sent.
inline constexpr int effectParameterSlots = 24;

// The aspect-fit scale of the picture in the drawable, per axis (1 on the filled axis).
struct AspectFitScale {
    float x = 1;
    float y = 1;
};
AspectFitScale aspectFitScale(QSize frame, QSize drawable);

// The per-frame inputs of an effect, laid out as the 128-byte record of the effect
// contract: resolution (0), videoOrigin (8), videoSize (16), time (24), 24 params (28),
// padding (124). The GL pass sets the members one by one from this value.
struct EffectUniforms {
    std::array<float, 32> words{};

    float resolutionWidth() const { return words[0]; }
    float resolutionHeight() const { return words[1]; }
    const float* resolution() const { return &words[0]; }
    const float* videoOrigin() const { return &words[2]; }
    const float* videoSize() const { return &words[4]; }
    float time() const { return words[6]; }
    const float* params() const { return &words[7]; }

    // The record as little-endian 32-bit floats.
    QByteArray bytes() const;
};
static_assert(sizeof(EffectUniforms) == 128);

// Fills the record for a frame of the given size drawn into a drawable of the given size:
// the first min(n, 24) values, zeros for the rest.
EffectUniforms makeEffectUniforms(QSize frame, QSize drawable, float time, const std::vector<float>& parameters);

} // namespace vidmira
