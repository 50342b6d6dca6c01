// Times the capture layer's conversions into BGRA: MJPG frames as a USB HDMI dongle sends
// them against libjpeg-turbo's own tjbench decoding the same file, and YUYV in BT.709
// against YUYV in BT.601, each pair in interleaved rounds of the same run.
//
//   bench_v4l2_conversion [FILE.jpg ...]
//
// Without files it makes its own 1920x1080 4:2:2 JPEG of quality 85.
#include "bench/support/InterleavedRounds.h"
#include "platform/video/v4l2/BgraConverter.h"

#include <libyuv/convert_from_argb.h>
#include <linux/videodev2.h>
#include <turbojpeg.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

using namespace vidmira::platform::v4l2;
using vidmira::bench::interleavedRounds;
using vidmira::bench::printComparison;

namespace {

constexpr int width = 1920;
constexpr int height = 1080;
constexpr int rounds = 9;
constexpr double roundSeconds = 0.6;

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

// Milliseconds per conversion over at least roundSeconds.
double millisecondsPerFrame(BgraConverter& converter, const std::vector<std::uint8_t>& data, const SourceLayout& layout)
{
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    long frames = 0;
    double elapsed = 0;
    do {
        auto result = converter.convert(data.data(), data.size(), layout);
        if (result.status != BgraConverter::Status::converted)
            throw std::runtime_error("conversion failed");
        ++frames;
        elapsed = std::chrono::duration<double>(clock::now() - start).count();
    } while (elapsed < roundSeconds);
    return elapsed * 1000.0 / double(frames);
}

// tjbench's own decode of the file to 4-byte BGRX pixels (it has no BGRA; the same work),
// in milliseconds per frame; 0 when tjbench is missing or its output is not understood.
double tjbenchMilliseconds(const std::string& path)
{
    const std::string command = std::string(VIDMIRA_TJBENCH) + " '" + path + "' -bgrx -nowrite -benchtime "
                                + std::to_string(roundSeconds) + " -warmup 0.2 2>&1";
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

std::vector<std::uint8_t> readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string writeTemporaryJpeg(const std::vector<std::uint8_t>& jpeg)
{
    char path[] = "/tmp/vidmira-bench-XXXXXX.jpg";
    const int fd = mkstemps(path, 4);
    if (fd < 0)
        throw std::runtime_error("no temporary file");
    close(fd);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
    return path;
}

void compareWithTjbench(BgraConverter& converter, const std::string& path, const std::vector<std::uint8_t>& jpeg,
                        const std::string& description)
{
    const SourceLayout layout{V4L2_PIX_FMT_MJPEG, 0, 0, 0, {}};
    millisecondsPerFrame(converter, jpeg, layout); // warm-up
    if (tjbenchMilliseconds(path) <= 0) {
        std::printf("MJPG -> BGRA, %s: %.3f ms per frame (ours); tjbench not measured (missing or its output not "
                    "understood)\n",
                    description.c_str(), millisecondsPerFrame(converter, jpeg, layout));
        return;
    }
    auto comparison = interleavedRounds(
        rounds, [&] { return millisecondsPerFrame(converter, jpeg, layout); }, [&] { return tjbenchMilliseconds(path); });
    printComparison("MJPG -> BGRA, " + description + ", ms per frame", "ours", "tjbench", comparison, 3,
                    "goal: at most 1.10");
}

} // namespace

int main(int argc, char** argv)
{
    vidmira::bench::printMachineLine("bench_v4l2_conversion");
    const auto pixels = testPicture();
    BgraConverter converter;

    if (argc > 1) {
        for (int i = 1; i < argc; ++i) {
            const auto jpeg = readFile(argv[i]);
            int w = 0, h = 0, subsampling = 0, colourspace = 0;
            tjhandle decompressor = tjInitDecompress();
            tjDecompressHeader3(decompressor, const_cast<unsigned char*>(jpeg.data()), jpeg.size(), &w, &h,
                                &subsampling, &colourspace);
            tjDestroy(decompressor);
            compareWithTjbench(converter, argv[i], jpeg,
                               std::string(argv[i]) + " (" + std::to_string(w) + "x" + std::to_string(h) + ", "
                                   + std::to_string(jpeg.size()) + " bytes)");
        }
    } else {
        const auto jpeg = encodeJpeg(pixels);
        const std::string path = writeTemporaryJpeg(jpeg);
        compareWithTjbench(converter, path, jpeg,
                           "synthetic 1920x1080 4:2:2 quality 85 (" + std::to_string(jpeg.size()) + " bytes)");
        std::remove(path.c_str());
    }

    std::vector<std::uint8_t> yuyv(std::size_t(width) * height * 2);
    libyuv::ARGBToYUY2(pixels.data(), width * 4, yuyv.data(), width * 2, width, height);
    const SourceLayout bt709{V4L2_PIX_FMT_YUYV, width, height, width * 2, {V4L2_COLORSPACE_REC709, 0, 0, 0}};
    const SourceLayout bt601{V4L2_PIX_FMT_YUYV, width, height, width * 2, {V4L2_COLORSPACE_SRGB, 0, 0, 0}};
    millisecondsPerFrame(converter, yuyv, bt709); // warm-up
    auto comparison = interleavedRounds(
        rounds, [&] { return millisecondsPerFrame(converter, yuyv, bt709); },
        [&] { return millisecondsPerFrame(converter, yuyv, bt601); });
    printComparison("YUYV -> BGRA, 1920x1080, ms per frame", "BT.709", "BT.601", comparison, 3,
                    "goal: at most 2.00");
    return 0;
}
