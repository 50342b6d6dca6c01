// Times the capture layer's conversions of one 1920x1080 frame into BGRA: an MJPG frame
// as a USB HDMI dongle sends it, and a YUYV frame. The same JPEG is then decoded by
// libjpeg-turbo's own tjbench in the same run, so the figures compare on this machine.
#include "platform/video/v4l2/BgraConverter.h"

#include <libyuv/convert_from_argb.h>
#include <linux/videodev2.h>
#include <turbojpeg.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

using namespace vidmira::platform::v4l2;

namespace {

constexpr int width = 1920;
constexpr int height = 1080;
constexpr double warmupSeconds = 0.5;
constexpr double runSeconds = 3.0;

// A picture with detail everywhere (gradients crossed by a fine pattern), so the JPEG
// has real work in every block, like a desktop with text.
std::vector<std::uint8_t> testPicture()
{
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &pixels[(std::size_t(y) * width + std::size_t(x)) * 4];
            p[0] = std::uint8_t((x ^ y) & 0xFF);
            p[1] = std::uint8_t(y * 255 / height);
            p[2] = std::uint8_t(x * 255 / width);
            p[3] = 255;
        }
    return pixels;
}

// 4:2:2 at quality 85: what UVC dongles commonly send.
std::vector<std::uint8_t> encodeJpeg(const std::vector<std::uint8_t>& pixels)
{
    tjhandle compressor = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    if (!compressor
        || tjCompress2(compressor, pixels.data(), width, width * 4, height, TJPF_BGRA, &jpeg, &size, TJSAMP_422, 85, 0)
            != 0)
        throw std::runtime_error("JPEG encoding failed");
    std::vector<std::uint8_t> bytes(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(compressor);
    return bytes;
}

// Milliseconds per conversion, after a warm-up, over at least runSeconds.
double millisecondsPerFrame(BgraConverter& converter, const std::vector<std::uint8_t>& data, const SourceLayout& layout)
{
    using clock = std::chrono::steady_clock;
    auto runFor = [&](double seconds) {
        const auto start = clock::now();
        long frames = 0;
        double elapsed = 0;
        do {
            auto result = converter.convert(data.data(), data.size(), layout);
            if (result.status != BgraConverter::Status::converted)
                throw std::runtime_error("conversion failed");
            ++frames;
            elapsed = std::chrono::duration<double>(clock::now() - start).count();
        } while (elapsed < seconds);
        return elapsed * 1000.0 / double(frames);
    };
    runFor(warmupSeconds);
    return runFor(runSeconds);
}

// tjbench's own decode of the file to 4-byte BGRX pixels (it has no BGRA; the same work).
double tjbenchMilliseconds(const std::string& path)
{
    const std::string command = std::string(VIDMIRA_TJBENCH) + " " + path + " -bgrx -nowrite -benchtime "
        + std::to_string(int(runSeconds)) + " -warmup 1 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return 0;
    std::string output;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    pclose(pipe);
    std::smatch match;
    if (!std::regex_search(output, match, std::regex(R"(Decompress\s+-->\s+Frame rate:\s+([0-9.]+)\s+fps)")))
        return 0;
    const double fps = std::strtod(match[1].str().c_str(), nullptr);
    return fps > 0 ? 1000.0 / fps : 0;
}

} // namespace

int main()
{
    const auto pixels = testPicture();
    const auto jpeg = encodeJpeg(pixels);
    std::vector<std::uint8_t> yuyv(std::size_t(width) * height * 2);
    libyuv::ARGBToYUY2(pixels.data(), width * 4, yuyv.data(), width * 2, width, height);

    BgraConverter converter;
    const double mjpg = millisecondsPerFrame(converter, jpeg, {V4L2_PIX_FMT_MJPEG, width, height, 0, {}});
    const double yuyvMs = millisecondsPerFrame(
        converter, yuyv, {V4L2_PIX_FMT_YUYV, width, height, width * 2, {V4L2_COLORSPACE_SRGB, 0, 0, 0}});
    const double yuyv709 = millisecondsPerFrame(
        converter, yuyv, {V4L2_PIX_FMT_YUYV, width, height, width * 2, {V4L2_COLORSPACE_REC709, 0, 0, 0}});

    char path[] = "/tmp/vidmira-bench-XXXXXX.jpg";
    const int fd = mkstemps(path, 4);
    if (fd < 0)
        throw std::runtime_error("no temporary file");
    close(fd);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
    const double reference = tjbenchMilliseconds(path);
    std::remove(path);

    std::printf("JPEG: %dx%d, 4:2:2, quality 85, %zu bytes\n", width, height, jpeg.size());
    std::printf("MJPG -> BGRA (ours):          %.3f ms/frame\n", mjpg);
    if (reference > 0) {
        std::printf("MJPG -> BGRX (tjbench):       %.3f ms/frame\n", reference);
        std::printf("ours / tjbench:               %.3f (goal: at most 1.10)\n", mjpg / reference);
    } else {
        std::printf("MJPG -> BGRX (tjbench):       not measured (tjbench missing or its output not understood)\n");
    }
    std::printf("YUYV -> BGRA, BT.601 (ours):  %.3f ms/frame\n", yuyvMs);
    std::printf("YUYV -> BGRA, BT.709 (ours):  %.3f ms/frame\n", yuyv709);
    return 0;
}
