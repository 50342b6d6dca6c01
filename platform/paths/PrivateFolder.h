#pragma once

#include <optional>
#include <string>

namespace vidmira::platform {

// A new folder that only this user may enter (0700), with a random name that starts with
// prefix, in $TMPDIR (else /tmp). Absent when it cannot be made.
std::optional<std::string> makePrivateTemporaryFolder(const std::string& prefix);

} // namespace vidmira::platform
