#pragma once

#include <optional>
#include <string>

namespace vidmira::platform {

// The value of an environment variable that is set and not empty. An empty value counts as
// unset: a session that exports FOO= means no FOO, not the current folder or a default of "".
std::optional<std::string> environmentVariable(const char* name);

} // namespace vidmira::platform
