#pragma once

#include <QString>

#include <string>

namespace vidmira {

// Checks for the folders that hold the automation socket and the connection file: the
// path must be a real directory (not a symbolic link) owned by this user. With tighten it
// is then narrowed to 0700; without, any access for group or others fails the check.
// Throws IPCError (transport) with the reason.
void requirePrivateFolder(const std::string& path, bool tighten);

// Creates the folder (in the data folder) and any missing parent with 0700; an existing
// folder is kept.
// Throws IPCError (transport) when a component cannot be made.
void createFolderWithParents(const std::string& path);

} // namespace vidmira
