#pragma once

#include <QByteArray>
#include <QString>

namespace vidmira {

// The texts an effect is compiled between. The prelude declares the contract's two
// structures and no function; it begins with the #version line, so compiler messages
// count lines from the prelude's first line. The epilogue binds the host's sampler and
// uniforms and calls effectMain from main().
const QString& effectPrelude();
const QString& effectEpilogue();

// The vertex stage of every effect: the quad's position and texture coordinate, with the
// picture turned over when the target is stored top row first.
const char* effectVertexShader();

inline QByteArray effectStageSource(const QString& source) { return (effectPrelude() + source).toUtf8(); }
inline QByteArray effectProgramSource(const QString& source)
{
    return (effectPrelude() + source + effectEpilogue()).toUtf8();
}

} // namespace vidmira
