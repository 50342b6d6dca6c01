#pragma once

#include <string>
#include <system_error>

namespace vidmira::platform {

// Moves a file to a name that must not exist yet; an existing file there is never
// replaced (EEXIST). Within one file system this is one rename. Across file systems the
// file is copied to "<destination>.partial" (made exclusively), given its final name only
// when complete, and the source removed; a failure removes the partial copy and leaves the
// source. So the destination name only ever holds a whole file.
std::error_code moveFileWithoutReplacing(const std::string& source, const std::string& destination);

// The same, with the copying path forced, for tests of it.
std::error_code copyThenRenameWithoutReplacing(const std::string& source, const std::string& destination);

} // namespace vidmira::platform
