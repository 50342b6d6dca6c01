#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace vidmira {

// The settings file as the user's store reads and writes it. The path is never followed
// through a link and never opened in a way that can block, and whatever is read or
// written is whole: a write goes to a new file beside it that then takes its place.

// The most of a settings file that is read: the application's own settings take a few
// KiB, and what is larger was not written by it.
inline constexpr qint64 maxPreferencesFileBytes = 1024 * 1024;

struct PreferencesFileContents {
    QVariantMap values;
    // Why the file is not used (it is "a symbolic link", "owned by another user", ...):
    // then values is empty and nothing may be written to the path.
    std::optional<QString> refusal;
    // Some of its lines are not in the settings format; values holds what could be read.
    bool formatError = false;
};

// Reads the file, creating it empty and owner-only when there is none; an existing file
// is made owner-only. Only a regular file of this user, at most maxPreferencesFileBytes
// long, is read.
PreferencesFileContents readPreferencesFile(const QString& path);

// Writes every value to a new owner-only file beside path and puts it in place; the
// reason for the user when that fails (path is then left as it was).
std::optional<QString> writePreferencesFile(const QString& path, const QVariantMap& values);

} // namespace vidmira
