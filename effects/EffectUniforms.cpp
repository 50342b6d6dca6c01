/*
 * Packs one frame's sizes, time and parameter values into a record of 32 floats, using the
 * aspect-fit scale to place the picture, and can write that record out as bytes.
 */
#include "effects/EffectUniforms.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace vidmira {

AspectFitScale aspectFitScale(QSize frame, QSize drawable)
{
    if (frame.isEmpty() || drawable.isEmpty())
        return {};
    const double a = double(frame.width()) / frame.height();
    const double b = double(drawable.width()) / drawable.height();
    if (a < b)
        return {float(a / b), 1.0f};
    return {1.0f, float(b / a)};
}

QByteArray EffectUniforms::bytes() const
{
    QByteArray out(sizeof(words), Qt::Uninitialized);
    for (size_t i = 0; i < words.size(); ++i) {
        quint32 bits = 0;
        std::memcpy(&bits, &words[i], sizeof bits);
        qToLittleEndian(bits, out.data() + i * 4);
    }
    return out;
}

EffectUniforms makeEffectUniforms(QSize frame, QSize drawable, float time, const std::vector<float>& parameters)
{
    const AspectFitScale scale = aspectFitScale(frame, drawable);
    EffectUniforms record;
    record.words[0] = float(drawable.width());
    record.words[1] = float(drawable.height());
    // A 1920x1080 frame in a 1000x1000 drawable has scale.y 0.5625, so the picture starts at
    // 0.21875, leaving equal bars on both sides.
    record.words[2] = (1.0f - scale.x) / 2.0f;
    record.words[3] = (1.0f - scale.y) / 2.0f;
    record.words[4] = scale.x;
    record.words[5] = scale.y;
    record.words[6] = time;
    // The cap keeps the copy within words 7 to 30; unfilled slots and word 31 keep their initial
    // zeros.
    const size_t count = std::min(parameters.size(), size_t(effectParameterSlots));
    std::copy_n(parameters.begin(), count, record.words.begin() + 7);
    return record;
}

} // namespace vidmira
