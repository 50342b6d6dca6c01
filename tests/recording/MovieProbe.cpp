/*
 * Decodes a movie from start to end with libav and condenses it into one struct, so that tests can
 * judge the file on disk instead of what the recorder reports. probeMovie opens the container,
 * picks a video stream, sends its packets through a decoder and keeps a reference to each decoded
 * frame; centrePixel then converts the middle one to RGB. The decoded frames stay in memory until
 * the end, which suits short movies.
 */
#include "tests/recording/MovieProbe.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <vector>

namespace vidmira::testing {

namespace {

// The frame converted to RGB with the coefficients the movie is tagged with (601 unless 709).
void centrePixel(const AVFrame* frame, MovieProbe& probe)
{
    SwsContext* scaler = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                        frame->width, frame->height, AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr,
                                        nullptr);
    const int* coefficients = sws_getCoefficients(frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_ITU601);
    // The source counts as full range only when tagged JPEG, otherwise as limited range, while the
    // RGB output is full range. Brightness 0 and 1 << 16, which is 1.0 in 16.16 fixed point, for
    // contrast and saturation leave the picture unadjusted.
    sws_setColorspaceDetails(scaler, coefficients, frame->color_range == AVCOL_RANGE_JPEG, coefficients, 1, 0, 1 << 16,
                             1 << 16);
    std::vector<std::uint8_t> rgb(std::size_t(frame->width) * frame->height * 3);
    std::uint8_t* planes[] = {rgb.data()};
    const int strides[] = {frame->width * 3};
    sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
    sws_freeContext(scaler);
    // Rows are packed without padding, so a 320x180 frame gives (90 * 320 + 160) * 3 = 86880.
    const std::size_t at = (std::size_t(frame->height / 2) * frame->width + frame->width / 2) * 3;
    probe.red = rgb[at];
    probe.green = rgb[at + 1];
    probe.blue = rgb[at + 2];
}

} // namespace

std::optional<MovieProbe> probeMovie(const std::string& path)
{
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        return std::nullopt;
    std::optional<MovieProbe> result;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::vector<AVFrame*> decoded;
    // Stays negative when the stream info cannot be read or no video stream is found; both cases
    // then skip decoding and reach the shared clean-up with an empty result.
    int stream = -1;
    if (avformat_find_stream_info(format, nullptr) >= 0)
        stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream >= 0) {
        const AVCodecParameters* parameters = format->streams[stream]->codecpar;
        codec = avcodec_alloc_context3(avcodec_find_decoder(parameters->codec_id));
        avcodec_parameters_to_context(codec, parameters);
        if (avcodec_open2(codec, nullptr, nullptr) >= 0) {
            MovieProbe probe;
            probe.width = parameters->width;
            probe.height = parameters->height;
            probe.durationSeconds = double(format->duration) / AV_TIME_BASE;
            probe.hasAudio = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0;
            auto receive = [&] {
                // One packet can yield no frame or several, so this drains the decoder until it
                // asks for more input. The clone is needed because the next receive reuses frame.
                while (avcodec_receive_frame(codec, frame) >= 0)
                    decoded.push_back(av_frame_clone(frame));
            };
            while (av_read_frame(format, packet) >= 0) {
                if (packet->stream_index == stream && avcodec_send_packet(codec, packet) >= 0)
                    receive();
                av_packet_unref(packet);
            }
            // A null packet starts draining: frames the decoder held back for reordering come out
            // now and would otherwise be missing from the count.
            avcodec_send_packet(codec, nullptr);
            receive();
            probe.videoFrames = static_cast<int>(decoded.size());
            if (!decoded.empty())
                centrePixel(decoded[decoded.size() / 2], probe);
            result = probe;
        }
    }
    for (auto* each : decoded)
        av_frame_free(&each);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    return result;
}

} // namespace vidmira::testing
