#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vidmira::testing {

// What decoding a whole movie shows.
struct MovieProbe {
    int width = 0;
    int height = 0;
    int videoFrames = 0;
    double durationSeconds = 0;
    bool hasAudio = false;
    // The centre pixel of the middle frame, as 8-bit RGB.
    std::uint8_t red = 0, green = 0, blue = 0;
};

// Absent when the file is no movie with a video track.
std::optional<MovieProbe> probeMovie(const std::string& path);

} // namespace vidmira::testing
