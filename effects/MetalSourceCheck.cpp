/*
 * Recognises shader text written for Metal by searching for a few telltale constructs, after
 * comments are removed so that a mere mention in one does not count, and supplies the message for
 * it.
 */
#include "effects/MetalSourceCheck.h"

#include <QRegularExpression>

namespace vidmira {

namespace {

// The source with // and /* */ comments blanked out; string literals do not occur in
// shading languages, so no quoting needs to be followed.
QString withoutComments(const QString& source)
{
    QString out;
    out.reserve(source.size());
    for (qsizetype i = 0; i < source.size(); ++i) {
        if (source[i] == QLatin1Char('/') && i + 1 < source.size()) {
            if (source[i + 1] == QLatin1Char('/')) {
                while (i < source.size() && source[i] != QLatin1Char('\n'))
                    ++i;
                out += QLatin1Char('\n');
                continue;
            }
            if (source[i + 1] == QLatin1Char('*')) {
                // Searching from i + 2 keeps the opening star from also serving as the closing
                // one. Without a closing mark the rest of the text is dropped.
                const qsizetype end = source.indexOf(QLatin1String("*/"), i + 2);
                i = end < 0 ? source.size() : end + 1;
                // The space keeps neighbouring words apart, so "using" and "namespace" split only
                // by a comment still match.
                out += QLatin1Char(' ');
                continue;
            }
        }
        out += source[i];
    }
    return out;
}

} // namespace

QString metalSourceMessage()
{
    return QStringLiteral("This effect is written in Metal Shading Language; effect sources here are GLSL 3.30 "
                          "(see the Rolling Scanlines example).");
}

bool looksLikeMetalSource(const QString& source)
{
    static const QRegularExpression usingMetal(QStringLiteral("\\busing\\s+namespace\\s+metal\\b"));
    // The buffer form stops at its parenthesis, so any index may follow.
    static const QRegularExpression attribute(QStringLiteral("\\[\\[\\s*(stage_in\\s*\\]\\]|buffer\\s*\\()"));
    static const QRegularExpression texture(QStringLiteral("\\btexture2d\\s*<"));
    const QString code = withoutComments(source);
    return code.contains(QLatin1String("metal_stdlib")) || code.contains(usingMetal) || code.contains(attribute)
        || code.contains(texture);
}

} // namespace vidmira
