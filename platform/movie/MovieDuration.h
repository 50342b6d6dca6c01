#pragma once

#include <optional>
#include <string>

namespace vidmira::platform {

// The length the movie's container states, in seconds; absent when the file cannot be
// read as a movie or states no length.
std::optional<double> movieDurationSeconds(const std::string& path);

} // namespace vidmira::platform
