#pragma once

#include "platform/movie/MovieFileCalls.h"
#include "platform/movie/MovieWriter.h"

#include <memory>

namespace vidmira::platform {

// H.264 (libx264) video and AAC sound in a QuickTime file, through FFmpeg's libraries.
class FfmpegMovieWriter final : public MovieWriter {
public:
    // frameRate is the rate the capture delivers; it sets the key-frame interval and the
    // rate the file announces, while each frame keeps its own time. The file's bytes go
    // through calls.
    explicit FfmpegMovieWriter(double frameRate = 30.0, MovieFileCalls& calls = linuxMovieFileCalls());
    ~FfmpegMovieWriter() override;

    void open(const std::string& path, std::optional<MovieAudioFormat> audio,
              std::optional<MoviePictureSize> picture) override;
    void writeVideoFrame(const VideoFrame& frame, double time) override;
    void writeAudio(const float* samples, std::size_t frameCount) override;
    void finish() override;
    void finishAfterFailure() override;
    void abandon() override;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace vidmira::platform
