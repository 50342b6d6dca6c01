#pragma once

#include <QString>
#include <QUuid>

#include <optional>

namespace vidmira {

// The identifier in its one standard text form: 36 characters, hexadecimal digits in either
// letter case grouped 8-4-4-4-12 by hyphens. Braces, blanks, a "urn:uuid:" prefix and the
// form without hyphens are not it; they give none.
std::optional<QUuid> canonicalUuid(const QString& text);

} // namespace vidmira
