#pragma once

#include <optional>
#include <string>

namespace vidmira::testing {

// Whether the cursor the X server on display shows now is blank (every pixel transparent);
// absent when the display or its XFixes extension cannot be reached.
std::optional<bool> xServerCursorIsBlank(const std::string& display);

} // namespace vidmira::testing
