#pragma once

#include "display/effects/VideoEffect.h"

namespace vidmira::testing {

// A small effect with one stepped and one continuous parameter and two presets, the
// second of which leaves "amount" to its default.
inline VideoEffect sampleEffect(const QString& id = QStringLiteral("sample"), const QString& name = QStringLiteral("Sample"))
{
    VideoEffect effect;
    effect.id = id;
    effect.name = name;
    effect.description = QStringLiteral("A test effect.");
    effect.source = QStringLiteral("vec4 effectMain(VertexOut v, sampler2D s, EffectUniforms u)\n"
                                   "{\n    return texture(s, v.texCoord);\n}\n");
    effect.parameters = {{QStringLiteral("amount"), QStringLiteral("Amount"), 0, 1, 0.5, std::nullopt},
                         {QStringLiteral("count"), QStringLiteral("Count"), 100, 1000, 480, 1}};
    effect.presets = {{QStringLiteral("Strong"), {{QStringLiteral("amount"), 0.9}, {QStringLiteral("count"), 200}}},
                      {QStringLiteral("Few"), {{QStringLiteral("count"), 120}, {QStringLiteral("extra"), 7}}}};
    return effect;
}

} // namespace vidmira::testing
