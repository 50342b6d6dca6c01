#include "platform/movie/MovieDuration.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace vidmira::platform {

std::optional<double> movieDurationSeconds(const std::string& path)
{
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        return std::nullopt;
    std::optional<double> seconds;
    if (avformat_find_stream_info(format, nullptr) >= 0 && format->duration != AV_NOPTS_VALUE)
        seconds = static_cast<double>(format->duration) / AV_TIME_BASE;
    avformat_close_input(&format);
    return seconds;
}

} // namespace vidmira::platform
