#include "platform/movie/MovieFileOutput.h"

#include "platform/dispatch/SerialQueue.h"
#include "platform/log/PlatformLog.h"
#include "platform/movie/FfmpegMovieWriter.h"
#include "platform/video/FourCharCode.h"
#include "platform/dispatch/Mutex.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace vidmira::platform {

struct MovieFileOutput::State {
    WriterFactory factory;
    std::shared_ptr<SerialQueue> queue = std::make_shared<SerialQueue>("Vidmira.MovieEncoder");

    mutable threading::Mutex mutex{"MovieFileOutput.mutex"}; // guards the settings and the recording flag
    double nominalFrameRate = 30.0;
    std::optional<MoviePictureSize> pictureSize;
    std::optional<MovieAudioFormat> audioFormat;
    bool recording = false;

    // The encoder queue's own.
    MovieWriterPtr writer;
    std::string path;
    Delegate delegate;
    std::optional<std::string> failure;
    std::atomic<std::uint64_t> written{0};
    std::atomic<bool> acceptsAudio{false};

    void fail(const std::string& message)
    {
        if (!failure)
            failure = message;
        if (writer)
            writer->abandon();
        acceptsAudio = false;
    }

    // Closes the file after a failure, as a movie of what came before it when the writer
    // can, and reports the file finished.
    void finishAfterFailure(const std::string& message)
    {
        if (!failure)
            failure = message;
        acceptsAudio = false;
        bool complete = false;
        try {
            writer->finishAfterFailure();
            complete = true;
        } catch (const std::exception& why) {
            logLine(std::string("The movie written before the failure cannot be kept: ") + why.what());
            writer->abandon();
        }
        writer.reset();
        auto finished = std::exchange(delegate, {});
        if (finished.didFinish)
            finished.didFinish(path, failure, complete);
    }

    // A failure while writing ends the recording there and then: nothing more is taken
    // into a file that cannot grow, and the owner hears of it now, not at its next stop.
    void endAfterFailure(const std::string& message)
    {
        {
            std::lock_guard lock(mutex);
            recording = false;
        }
        finishAfterFailure(message);
    }

    void writeFrame(const FramePtr& frame)
    {
        if (!writer || failure)
            return;
        try {
            writer->writeVideoFrame(*frame, frame->presentationTime());
            ++written;
        } catch (const std::exception& error) {
            endAfterFailure(error.what());
        }
    }
};

MovieFileOutput::MovieFileOutput(WriterFactory factory) : state_(std::make_shared<State>())
{
    state_->factory = factory ? std::move(factory) : [](double rate) -> MovieWriterPtr {
        return std::make_unique<FfmpegMovieWriter>(rate);
    };
    setPixelFormat(pixelformat::bgra);
    setAlwaysDiscardsLateFrames(false);
    setMaximumWaitingBytes(maximumWaitingFrameBytes);
    std::weak_ptr<State> weak = state_;
    setFrameHandler(
        [weak](const FramePtr& frame) {
            if (auto state = weak.lock())
                state->writeFrame(frame);
        },
        state_->queue);
}

MovieFileOutput::~MovieFileOutput()
{
    setFrameHandler(nullptr, nullptr);
}

void MovieFileOutput::setNominalFrameRate(double rate)
{
    std::lock_guard lock(state_->mutex);
    state_->nominalFrameRate = rate;
}

void MovieFileOutput::setPictureSize(std::optional<MoviePictureSize> size)
{
    std::lock_guard lock(state_->mutex);
    state_->pictureSize = size;
}

void MovieFileOutput::setAudioFormat(std::optional<MovieAudioFormat> format)
{
    std::lock_guard lock(state_->mutex);
    state_->audioFormat = format;
}

void MovieFileOutput::startRecording(const std::string& path, Delegate delegate)
{
    double rate;
    std::optional<MoviePictureSize> picture;
    std::optional<MovieAudioFormat> audio;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->recording)
            return;
        state_->recording = true;
        rate = state_->nominalFrameRate;
        picture = state_->pictureSize;
        audio = state_->audioFormat;
    }
    state_->queue->async([state = state_, path, delegate = std::move(delegate), rate, picture, audio]() mutable {
        state->path = path;
        state->delegate = std::move(delegate);
        state->failure.reset();
        state->written = 0;
        // The movie is created here, for this user only, and never through a name someone
        // else placed first.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            state->failure = std::string("Could not create the movie file: ") + std::strerror(errno);
        } else {
            ::close(fd);
            try {
                state->writer = state->factory(rate);
                state->writer->open(path, audio, picture);
                state->acceptsAudio = audio.has_value();
            } catch (const std::exception& error) {
                state->fail(error.what());
            }
        }
        if (state->failure) {
            state->writer.reset();
            {
                std::lock_guard lock(state->mutex);
                state->recording = false;
            }
            if (state->delegate.didFinish)
                state->delegate.didFinish(path, state->failure, false);
            return;
        }
        if (state->delegate.didStart)
            state->delegate.didStart(path);
    });
}

void MovieFileOutput::stopRecording()
{
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->recording)
            return;
        state_->recording = false;
    }
    state_->queue->async([state = state_] {
        if (!state->writer)
            return; // the start or a write failed and reported it
        state->acceptsAudio = false;
        try {
            state->writer->finish();
        } catch (const std::exception& error) {
            // The disk may fill up while the encoders hand over their last frames.
            state->finishAfterFailure(error.what());
            return;
        }
        state->writer.reset();
        auto delegate = std::exchange(state->delegate, {});
        if (delegate.didFinish)
            delegate.didFinish(state->path, std::nullopt, true);
    });
}

bool MovieFileOutput::isRecording() const
{
    std::lock_guard lock(state_->mutex);
    return state_->recording;
}

void MovieFileOutput::appendAudio(const float* samples, std::size_t frameCount)
{
    std::size_t channels;
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->audioFormat)
            return;
        channels = static_cast<std::size_t>(state_->audioFormat->channels);
    }
    if (!state_->acceptsAudio)
        return;
    std::vector<float> copy(samples, samples + frameCount * channels);
    state_->queue->async([state = state_, copy = std::move(copy), frameCount] {
        if (!state->writer || state->failure || !state->acceptsAudio)
            return;
        try {
            state->writer->writeAudio(copy.data(), frameCount);
        } catch (const std::exception& error) {
            state->endAfterFailure(error.what());
        }
    });
}

std::uint64_t MovieFileOutput::writtenFrameCount() const
{
    return state_->written;
}

void MovieFileOutput::waitUntilIdle()
{
    state_->queue->sync([] {});
}

} // namespace vidmira::platform
