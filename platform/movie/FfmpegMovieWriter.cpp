#include "platform/movie/FfmpegMovieWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <libyuv/convert_from_argb.h>

#include "platform/movie/MovieFileSink.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace vidmira::platform {

namespace {

// Ticks per second of the video track: fine enough that frames keep their own times.
constexpr int videoTimeScale = 90000;
// What one sample (a picture or a block of sound) takes in the movie's index at most: its
// size, its duration, its place in the file and the key-frame mark, with room to spare.
constexpr std::int64_t indexBytesPerSample = 32;
// Kept for the end of every movie beside its index and the picture in flight: the
// writer's buffer, the header and the index's fixed part, with room to spare.
constexpr std::int64_t baseKeptSpace = 512 * 1024;
// The file is handed to the disk in blocks this large.
constexpr int ioBufferBytes = 64 * 1024;

std::string ffmpegErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

void check(int code, const char* what)
{
    if (code < 0)
        throw MovieError(std::string("Could not write the movie (") + what + "): " + ffmpegErrorText(code));
}

struct CodecContextDeleter {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using AvFramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

} // namespace

struct FfmpegMovieWriter::State {
    double frameRate;
    MovieFileCalls* calls;
    std::string path;
    std::optional<MovieAudioFormat> audioFormat;

    AVFormatContext* format = nullptr;
    std::unique_ptr<MovieFileSink> sink;
    AVIOContext* io = nullptr;
    bool headerWritten = false;
    bool trailerTried = false;
    AVStream* videoStream = nullptr;
    CodecContextPtr video;
    AVStream* audioStream = nullptr;
    CodecContextPtr audio;
    SwsContext* scaler = nullptr;
    int scalerSourceWidth = 0;
    int scalerSourceHeight = 0;
    AvFramePtr picture;
    AvFramePtr sound;
    PacketPtr packet{av_packet_alloc()};

    bool firstFrameSeen = false;
    double firstTime = 0;
    std::int64_t lastVideoPts = -1;
    std::int64_t samplesMuxed = 0;
    // Room for the one picture being written when the disk fills up: what the movie's
    // largest so far may take again, and never less than the picture uncompressed.
    std::int64_t pictureInFlight = 0;
    std::vector<float> pendingAudio; // interleaved, not yet a whole encoder frame
    std::int64_t audioSamplesWritten = 0;

    ~State() { release(); }

    void release()
    {
        sws_freeContext(scaler);
        scaler = nullptr;
        video.reset();
        audio.reset();
        if (format) {
            format->pb = nullptr; // ours, freed below
            avformat_free_context(format);
            format = nullptr;
        }
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
        sink.reset();
    }

    static int ioWrite(void* opaque, std::uint8_t* data, int size)
    {
        const int error = static_cast<MovieFileSink*>(opaque)->write(data, std::size_t(size));
        return error ? AVERROR(error) : size;
    }

    static std::int64_t ioSeek(void* opaque, std::int64_t offset, int whence)
    {
        auto* sink = static_cast<MovieFileSink*>(opaque);
        if (whence & AVSEEK_SIZE)
            return sink->size();
        return sink->seek(offset, whence & ~AVSEEK_FORCE);
    }

    // The disk refused bytes: the recording ends here, though the sink has kept what the
    // movie needs to be closed.
    void checkDisk() const
    {
        if (sink && sink->error())
            throw MovieError(std::string("Could not write the movie (write): ") + std::strerror(sink->error()));
    }

    void drain(AVCodecContext* codec, AVStream* stream)
    {
        for (;;) {
            const int received = avcodec_receive_packet(codec, packet.get());
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
                return;
            check(received, "encode");
            av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            pictureInFlight = std::max<std::int64_t>(pictureInFlight, 2 * std::int64_t(packet->size));
            const int written = av_interleaved_write_frame(format, packet.get());
            // A picture the kept space completed is in the movie, though the disk is full.
            if (written >= 0)
                ++samplesMuxed;
            checkDisk();
            check(written, "write");
            sink->keepSpaceFor(keptSpaceNeeded());
            checkDisk();
        }
    }

    void openVideo(int width, int height)
    {
        const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
        if (!codec)
            throw MovieError("Could not write the movie: the H.264 encoder is not available.");
        videoStream = avformat_new_stream(format, nullptr);
        video.reset(avcodec_alloc_context3(codec));
        if (!videoStream || !video)
            throw MovieError("Could not write the movie: out of memory.");
        // 4:2:0 needs even sizes; the odd last row or column is left out.
        video->width = std::max(2, width & ~1);
        video->height = std::max(2, height & ~1);
        video->pix_fmt = AV_PIX_FMT_YUV420P;
        video->time_base = {1, videoTimeScale};
        const int rate = std::max(1, static_cast<int>(std::lround(frameRate)));
        video->framerate = {rate, 1};
        video->gop_size = rate * 2;
        // Limited-range BT.601 coefficients: what the fast conversion below produces, and
        // what the file says, so players convert back to the same colours.
        video->color_range = AVCOL_RANGE_MPEG;
        video->colorspace = AVCOL_SPC_BT470BG;
        video->color_primaries = AVCOL_PRI_BT709;
        video->color_trc = AVCOL_TRC_BT709;
        if (format->oformat->flags & AVFMT_GLOBALHEADER)
            video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        // The fastest preset: the others fall behind 1080p60 on a busy machine, and the
        // quality setting below keeps the picture good at the cost of a larger file.
        av_opt_set(video->priv_data, "preset", "ultrafast", 0);
        av_opt_set(video->priv_data, "crf", "20", 0);
        check(avcodec_open2(video.get(), codec, nullptr), "open the video encoder");
        check(avcodec_parameters_from_context(videoStream->codecpar, video.get()), "video parameters");
        videoStream->time_base = video->time_base;
        videoStream->avg_frame_rate = video->framerate;

        picture.reset(av_frame_alloc());
        picture->format = video->pix_fmt;
        picture->width = video->width;
        picture->height = video->height;
        check(av_frame_get_buffer(picture.get(), 0), "picture buffer");
    }

    void openAudio(const MovieAudioFormat& wanted)
    {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!codec)
            throw MovieError("Could not write the movie: the AAC encoder is not available.");
        audioStream = avformat_new_stream(format, nullptr);
        audio.reset(avcodec_alloc_context3(codec));
        if (!audioStream || !audio)
            throw MovieError("Could not write the movie: out of memory.");
        audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
        audio->sample_rate = wanted.sampleRate;
        av_channel_layout_default(&audio->ch_layout, wanted.channels);
        audio->bit_rate = 192000;
        audio->time_base = {1, wanted.sampleRate};
        if (format->oformat->flags & AVFMT_GLOBALHEADER)
            audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        check(avcodec_open2(audio.get(), codec, nullptr), "open the audio encoder");
        check(avcodec_parameters_from_context(audioStream->codecpar, audio.get()), "audio parameters");
        audioStream->time_base = audio->time_base;

        sound.reset(av_frame_alloc());
        sound->format = audio->sample_fmt;
        sound->nb_samples = audio->frame_size > 0 ? audio->frame_size : 1024;
        sound->sample_rate = audio->sample_rate;
        check(av_channel_layout_copy(&sound->ch_layout, &audio->ch_layout), "audio layout");
        check(av_frame_get_buffer(sound.get(), 0), "audio buffer");
    }

    std::int64_t keptSpaceNeeded() const
    {
        return baseKeptSpace + pictureInFlight + samplesMuxed * indexBytesPerSample;
    }

    void start(MoviePictureSize picture)
    {
        openVideo(picture.width, picture.height);
        if (audioFormat)
            openAudio(*audioFormat);
        pictureInFlight = std::int64_t(video->width) * video->height * 3 / 2; // 4:2:0, uncompressed
        sink = std::make_unique<MovieFileSink>(path, *calls, keptSpaceNeeded());
        auto* buffer = static_cast<std::uint8_t*>(av_malloc(ioBufferBytes));
        if (buffer)
            io = avio_alloc_context(buffer, ioBufferBytes, 1, sink.get(), nullptr, &State::ioWrite, &State::ioSeek);
        if (!io) {
            av_free(buffer);
            throw MovieError("Could not write the movie: out of memory.");
        }
        format->pb = io;
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
        const int written = avformat_write_header(format, nullptr);
        checkDisk();
        check(written, "header");
        headerWritten = true;
    }

    void convert(const VideoFrame& frame)
    {
        check(av_frame_make_writable(picture.get()), "picture buffer");
        if (frame.width() >= video->width && frame.height() >= video->height
            && frame.width() - video->width < 2 && frame.height() - video->height < 2) {
            // The usual case, the size the movie started with: libyuv's SIMD conversion
            // is several times faster than a general scaler and keeps up with 1080p60.
            libyuv::ARGBToI420(frame.plane(0), static_cast<int>(frame.stride(0)), picture->data[0],
                               picture->linesize[0], picture->data[1], picture->linesize[1], picture->data[2],
                               picture->linesize[2], video->width, video->height);
            return;
        }
        // The device changed its size during the recording: scale to the movie's.
        if (!scaler || scalerSourceWidth != frame.width() || scalerSourceHeight != frame.height()) {
            sws_freeContext(scaler);
            scaler = sws_getContext(frame.width(), frame.height(), AV_PIX_FMT_BGRA, video->width, video->height,
                                    video->pix_fmt, SWS_BILINEAR, nullptr, nullptr, nullptr);
            if (!scaler)
                throw MovieError("Could not write the movie: the picture cannot be converted.");
            const int* bt601 = sws_getCoefficients(SWS_CS_ITU601);
            sws_setColorspaceDetails(scaler, bt601, 1, bt601, 0, 0, 1 << 16, 1 << 16);
            scalerSourceWidth = frame.width();
            scalerSourceHeight = frame.height();
        }
        const std::uint8_t* source[] = {frame.plane(0)};
        const int sourceStride[] = {static_cast<int>(frame.stride(0))};
        sws_scale(scaler, source, sourceStride, 0, frame.height(), picture->data, picture->linesize);
    }

    // Writes the index and closes the file. A disk that fills up here still has the space
    // kept for this; only bytes that could not be written at all make the movie unusable.
    void closeFile()
    {
        trailerTried = true;
        const int written = av_write_trailer(format);
        if (!sink->intact())
            throw MovieError(std::string("Could not write the movie (write): ") + std::strerror(sink->error()));
        check(written, "trailer");
        release();
    }

    void encodeAudioFrames(bool flushPartial)
    {
        const int channels = audio->ch_layout.nb_channels;
        const auto frameSamples = static_cast<std::size_t>(sound->nb_samples);
        while (pendingAudio.size() >= frameSamples * channels
               || (flushPartial && !pendingAudio.empty())) {
            const std::size_t count = std::min(frameSamples, pendingAudio.size() / channels);
            check(av_frame_make_writable(sound.get()), "audio buffer");
            for (int channel = 0; channel < channels; ++channel) {
                auto* plane = reinterpret_cast<float*>(sound->data[channel]);
                for (std::size_t i = 0; i < frameSamples; ++i)
                    plane[i] = i < count ? pendingAudio[i * channels + channel] : 0.0f;
            }
            pendingAudio.erase(pendingAudio.begin(), pendingAudio.begin() + static_cast<std::ptrdiff_t>(count * channels));
            sound->pts = audioSamplesWritten;
            audioSamplesWritten += static_cast<std::int64_t>(frameSamples);
            check(avcodec_send_frame(audio.get(), sound.get()), "encode sound");
            drain(audio.get(), audioStream);
        }
    }
};

FfmpegMovieWriter::FfmpegMovieWriter(double frameRate, MovieFileCalls& calls) : state_(std::make_unique<State>())
{
    state_->calls = &calls;
    // The encoders' statistics at the end of every file are noise in the application's
    // output; their errors come back as values.
    av_log_set_level(AV_LOG_ERROR);
    state_->frameRate = frameRate > 0 && std::isfinite(frameRate) ? frameRate : 30.0;
}

FfmpegMovieWriter::~FfmpegMovieWriter() = default;

void FfmpegMovieWriter::open(const std::string& path, std::optional<MovieAudioFormat> audio,
                             std::optional<MoviePictureSize> picture)
{
    state_->path = path;
    state_->audioFormat = audio;
    check(avformat_alloc_output_context2(&state_->format, nullptr, "mov", path.c_str()), "container");
    // Opening the encoders takes long enough to cost the first frames when it waits for them.
    if (picture)
        state_->start(*picture);
}

void FfmpegMovieWriter::writeVideoFrame(const VideoFrame& frame, double time)
{
    auto& s = *state_;
    if (!s.format)
        throw MovieError("Could not write the movie: it is not open.");
    if (!s.headerWritten)
        s.start({frame.width(), frame.height()});
    if (!s.firstFrameSeen) {
        s.firstFrameSeen = true;
        s.firstTime = time;
    }
    const auto pts = static_cast<std::int64_t>(std::llround((time - s.firstTime) * videoTimeScale));
    // Two frames on the same tick (or a clock that went back) would break the track.
    if (pts <= s.lastVideoPts)
        return;
    s.convert(frame);
    s.picture->pts = pts;
    s.lastVideoPts = pts;
    check(avcodec_send_frame(s.video.get(), s.picture.get()), "encode");
    s.drain(s.video.get(), s.videoStream);
}

void FfmpegMovieWriter::writeAudio(const float* samples, std::size_t frameCount)
{
    auto& s = *state_;
    if (!s.firstFrameSeen || !s.audio)
        return;
    const auto channels = static_cast<std::size_t>(s.audio->ch_layout.nb_channels);
    s.pendingAudio.insert(s.pendingAudio.end(), samples, samples + frameCount * channels);
    s.encodeAudioFrames(false);
}

void FfmpegMovieWriter::finish()
{
    auto& s = *state_;
    if (!s.firstFrameSeen)
        throw MovieError("No video frames were recorded.");
    if (s.audio) {
        s.encodeAudioFrames(true);
        check(avcodec_send_frame(s.audio.get(), nullptr), "finish sound");
        s.drain(s.audio.get(), s.audioStream);
    }
    check(avcodec_send_frame(s.video.get(), nullptr), "finish");
    s.drain(s.video.get(), s.videoStream);
    s.closeFile();
}

void FfmpegMovieWriter::finishAfterFailure()
{
    auto& s = *state_;
    if (!s.firstFrameSeen || s.samplesMuxed == 0)
        throw MovieError("No video frames were recorded.");
    if (s.trailerTried || !s.sink->intact())
        throw MovieError(std::string("Could not write the movie (write): ") + std::strerror(s.sink->error()));
    s.closeFile();
}

void FfmpegMovieWriter::abandon()
{
    state_->release();
}

} // namespace vidmira::platform
