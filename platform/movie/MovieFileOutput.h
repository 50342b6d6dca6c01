#pragma once

#include "platform/movie/MovieWriter.h"
#include "platform/video/VideoDataOutput.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vidmira::platform {

// The session output that records its frames into a movie file. Frames are encoded on the
// output's own queue, never on the session's reader thread. Frames wait for the encoder in
// order, so its short stalls cost none of them; what waits is bounded in memory, and a
// frame beyond that bound is dropped and counted, so a slow encoder never holds the
// capture up.
class MovieFileOutput final : public VideoDataOutput {
public:
    // How the output learns of its files. Both run on the output's queue, once per
    // recording: started when the file has been created, finished when it is complete
    // (error absent) or has failed. A failure while writing ends the recording at once;
    // complete then says whether the file is still a playable movie of what was written
    // before it (the receiver keeps it) or not (the file may remain; the receiver deletes
    // it).
    struct Delegate {
        std::function<void(const std::string& path)> didStart;
        std::function<void(const std::string& path, const std::optional<std::string>& error, bool complete)> didFinish;
    };
    // Frames waiting for the encoder at most: half a second of 1080p at 60 frames per
    // second, or a quarter of a second of 4K at 30.
    static constexpr std::size_t maximumWaitingFrameBytes = std::size_t(256) << 20;
    using WriterFactory = std::function<MovieWriterPtr(double frameRate)>;

    // Without a factory the movie is written with FFmpeg.
    explicit MovieFileOutput(WriterFactory factory = {});
    ~MovieFileOutput() override;

    Kind kind() const override { return Kind::movieFile; }

    // Set before a start: the rate the file announces, the size of its picture (the
    // encoder opens at the start with it; absent: with the first frame), and the sound it
    // carries (absent: none). Any thread.
    void setNominalFrameRate(double rate);
    void setPictureSize(std::optional<MoviePictureSize> size);
    void setAudioFormat(std::optional<MovieAudioFormat> format);

    // Any thread. The file at path must not exist yet; it is created only for this user and
    // never through a link that is already there. isRecording() is true from this call
    // until stopRecording() or a failure. A start while recording is ignored.
    void startRecording(const std::string& path, Delegate delegate);
    void stopRecording();
    bool isRecording() const;

    // Sound for the current file, interleaved in the audio format; any thread. Dropped
    // when no file is being written or the movie has no sound.
    void appendAudio(const float* samples, std::size_t frameCount);

    // Frames the encoder could not take in time (beyond the waiting bound), since the
    // output was made.
    std::uint64_t droppedFrameCount() const { return discardedFrameCount(); }
    // Frames written into the current or last file.
    std::uint64_t writtenFrameCount() const;

    // Waits until the work already handed to the encoder is done (tests, benches).
    void waitUntilIdle();

    struct State;

private:
    std::shared_ptr<State> state_;
};

using MovieFileOutputPtr = std::shared_ptr<MovieFileOutput>;

} // namespace vidmira::platform
