#pragma once

#include <QString>

namespace vidmira {

// The text cut to at most maxLength UTF-16 units, never between the two halves of a
// character outside the Basic Multilingual Plane. Settings the user types are kept to a
// length like this, so that a pasted novel cannot make every write of the settings slow.
inline QString boundedText(const QString& text, qsizetype maxLength)
{
    if (text.size() <= maxLength)
        return text;
    qsizetype end = maxLength;
    if (end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end);
}

} // namespace vidmira
