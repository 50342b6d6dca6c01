#pragma once

#include <QString>
#include <QStringList>

namespace vidmira::testing {

// Effect sources that attack the shader compiler or the GPU, as a hostile package would.

// One sum of 60,000 terms (120 KB): the compiler's recursion over it overflows its stack.
inline QString effectWithAHugeSum()
{
    QString sum = QStringLiteral("x");
    for (int i = 1; i < 60000; ++i)
        sum += QStringLiteral("+x");
    return QStringLiteral("vec4 effectMain(VertexOut v, sampler2D source, EffectUniforms u)\n{\n"
                          "    float x = v.texCoord.x;\n    float s = ")
        + sum + QStringLiteral(";\n    return vec4(s, 0.0, 0.0, 1.0);\n}\n");
}

// 40 macros, each doubling the one before (1 KB): expanding the last one grows without
// bound.
inline QString effectWithDoublingMacros()
{
    QStringList lines{QStringLiteral("#define A0 (v.texCoord.x)")};
    for (int i = 1; i <= 40; ++i)
        lines << QStringLiteral("#define A%1 (A%2+A%2)").arg(i).arg(i - 1);
    return lines.join(u'\n')
        + QStringLiteral("\nvec4 effectMain(VertexOut v, sampler2D source, EffectUniforms u)\n{\n"
                         "    return vec4(A40, 0.0, 0.0, 1.0);\n}\n");
}

// Thousands of texture reads for every pixel: seconds for one frame in software. From
// slowAfterSeconds on (when given), before that one read.
inline QString effectOfSecondsPerFrame(double slowAfterSeconds = -1)
{
    return QStringLiteral("vec4 effectMain(VertexOut v, sampler2D source, EffectUniforms u)\n{\n"
                          "    int taps = u.time > %1 ? 3000 : 1;\n"
                          "    vec4 c = vec4(0.0);\n"
                          "    for (int i = 0; i < taps; ++i)\n"
                          "        c += texture(source, v.texCoord + vec2(float(i) * 1e-7, 0.0));\n"
                          "    return c / float(taps);\n}\n")
        .arg(QString::number(slowAfterSeconds, 'f', 1));
}

} // namespace vidmira::testing
