#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <variant>

namespace vidmira {

// Package files are small; anything larger is not one, and reading it whole would only
// cost memory at start-up.
inline constexpr qint64 maximumEffectFileBytes = 1024 * 1024;

// The bytes of a package file, or the reason they cannot be had. Only a regular file of
// at most maximumEffectFileBytes is read; it is opened without blocking, so a FIFO or a
// device that carries a package's name can never stall the caller.
std::variant<QByteArray, QString> readEffectFile(const QString& path);

enum class ExistingFile { replace, keep };

// Writes the bytes to a temporary file in the target's folder and moves it into place, so
// that a crash leaves either the old file or the whole new one, never a torn one. With
// ExistingFile::keep a file already at the path stays as it is and the write fails.
// Returns the reason on failure; the temporary file is removed.
std::optional<QString> writeFileAtomically(const QString& path, const QByteArray& bytes, ExistingFile existing);

struct VideoEffect;

// Writes the effect's package to the file the user chose, replacing it as a whole or not
// at all. Returns the reason on failure: a number JSON cannot hold, or the write's error.
std::optional<QString> exportEffectPackage(const VideoEffect& effect, const QString& path);

} // namespace vidmira
