#pragma once

#include "platform/video/VideoFrame.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace vidmira::platform {

// A failure of the movie layer; the message is the user-facing text.
class MovieError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The sound that goes into a movie beside the picture: interleaved 32-bit float samples.
struct MovieAudioFormat {
    int sampleRate = 48000;
    int channels = 2;
};

// The size of a movie's picture.
struct MoviePictureSize {
    int width = 0;
    int height = 0;
};

// Writes one QuickTime movie. Frames of another size than the movie's are scaled to it.
// Times are seconds of the capture's clock; the movie starts at the first frame's time.
// Calls come from one thread at a time. Throws MovieError.
class MovieWriter {
public:
    virtual ~MovieWriter() = default;

    // The file exists (made by the caller, empty) and is written from the start. With a
    // picture size the encoders are ready when this returns; without one the picture
    // takes the first frame's size, and the encoders open with it.
    virtual void open(const std::string& path, std::optional<MovieAudioFormat> audio,
                      std::optional<MoviePictureSize> picture) = 0;
    // frame is BGRA.
    virtual void writeVideoFrame(const VideoFrame& frame, double time) = 0;
    // Ignored before the first frame and when the movie has no sound.
    virtual void writeAudio(const float* samples, std::size_t frameCount) = 0;
    // Flushes the encoders and closes the file.
    virtual void finish() = 0;
    // After a failure on the way: closes the file as a movie of what was written up to
    // it, without what the encoders still hold. Throws when that cannot be done (nothing
    // was written, or the file lacks bytes); the caller then abandons it.
    virtual void finishAfterFailure() = 0;
    // Closes without flushing; the file is left as it is, for the caller to delete.
    virtual void abandon() = 0;
};

using MovieWriterPtr = std::unique_ptr<MovieWriter>;

} // namespace vidmira::platform
