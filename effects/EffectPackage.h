#pragma once

#include "effects/VideoEffect.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <stdexcept>

namespace vidmira {

// A package that cannot be read or written; the text describes the first problem found.
class EffectPackageError : public std::runtime_error {
public:
    explicit EffectPackageError(const QString& description)
        : std::runtime_error(description.toStdString())
        , description_(description)
    {
    }
    const QString& description() const { return description_; }

private:
    QString description_;
};

// The extension of the files written; the folder reader also takes ".json".
inline constexpr const char* effectPackageExtension = ".vmfx";

// Why an id cannot name an effect, or nothing when it can. The id becomes a file name in
// the effects folder and "none" means no effect in the settings, so an id must be one
// plain file-name component that fits the file system's 255 bytes with its extension.
std::optional<QString> effectIDProblem(const QString& id);

// Reads a package: one JSON object with the six members. Unknown members (also
// "isBuiltIn") are ignored; the result never counts as built in. Throws EffectPackageError.
VideoEffect decodeEffectPackage(const QByteArray& bytes);

// Writes a package: pretty printed, member names sorted at every level, no "isBuiltIn",
// "step" only where the parameter has one. The same effect always gives the same bytes.
// Throws EffectPackageError for a number JSON cannot hold (infinite or NaN).
QByteArray encodeEffectPackage(const VideoEffect& effect);

} // namespace vidmira
