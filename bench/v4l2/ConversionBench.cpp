// Times the capture layer's conversions into BGRA: MJPG frames as a USB HDMI dongle sends
// them against libjpeg-turbo's own tjbench decoding the same file, and YUYV in BT.709
// against YUYV in BT.601 (libyuv's), each pair in interleaved rounds of the same run; and
// how far the BT.709 conversion of the picture strays from exact arithmetic.
//
//   bench_v4l2_conversion [FILE.jpg ...]
//
// Without files it makes its own 1920x1080 4:2:2 JPEG of quality 85.
#include "bench/support/BenchTable.h"
#include "bench/support/InterleavedRounds.h"
#include "platform/video/v4l2/BgraConverter.h"

#include <libyuv/convert_from_argb.h>
#include <linux/videodev2.h>
#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <cmath>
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
using vidmira::bench::spreadOf;
using vidmira::bench::tableCell;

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

// The TABLE rows, printed at the end.
std::vector<std::string> tableRows;

void compareWithTjbench(BgraConverter& converter, const std::string& path, const std::vector<std::uint8_t>& jpeg,
                        const std::string& description, const std::string& shortDescription)
{
    const SourceLayout layout{V4L2_PIX_FMT_MJPEG, 0, 0, 0, {}};
    const std::string measure = "MJPG \u2192 BGRA " + shortDescription + ", ours vs tjbench";
    const std::string goal = "\u2264 1.10";
    millisecondsPerFrame(converter, jpeg, layout); // warm-up
    if (tjbenchMilliseconds(path) <= 0) {
        const double ours = millisecondsPerFrame(converter, jpeg, layout);
        std::printf("MJPG -> BGRA, %s: %.3f ms per frame (ours); tjbench not measured (missing or its output not "
                    "understood)\n",
                    description.c_str(), ours);
        tableRows.push_back(measure + "\t" + tableCell({ours, ours, ours}, 2, "ms")
                            + "\ttjbench not measured (missing or its output not understood)\t-\t" + goal);
        return;
    }
    auto comparison = interleavedRounds(
        rounds, [&] { return millisecondsPerFrame(converter, jpeg, layout); }, [&] { return tjbenchMilliseconds(path); });
    printComparison("MJPG -> BGRA, " + description + ", ms per frame", "ours", "tjbench", comparison, 3,
                    "goal: at most 1.10");
    tableRows.push_back(measure + "\t" + tableCell(spreadOf(comparison.first), 2, "ms") + "\t"
                        + tableCell(spreadOf(comparison.second), 2, "ms") + "\t"
                        + tableCell(spreadOf(comparison.ratios), 2, "") + "\t" + goal);
}

// The largest difference of any channel of any pixel of a BT.709 limited-range conversion
// from exact arithmetic, rounded and clamped.
int largestBt709Error(const std::vector<std::uint8_t>& yuyv, const std::uint8_t* bgra)
{
    constexpr double kr = 0.2126, kb = 0.0722, kg = 1 - kr - kb;
    int worst = 0;
    for (std::size_t pixel = 0; pixel < std::size_t(width) * height; ++pixel) {
        const std::uint8_t* pair = &yuyv[(pixel / 2) * 4];
        const double luma = (pair[(pixel % 2) * 2] - 16) * 255.0 / 219.0;
        const double pb = (pair[1] - 128) * 255.0 / 224.0, pr = (pair[3] - 128) * 255.0 / 224.0;
        const double exact[] = {luma + 2 * (1 - kb) * pb,
                                luma - 2 * (1 - kb) * kb / kg * pb - 2 * (1 - kr) * kr / kg * pr,
                                luma + 2 * (1 - kr) * pr};
        for (int k = 0; k < 3; ++k)
            worst = std::max(worst, std::abs(int(bgra[pixel * 4 + std::size_t(k)])
                                             - int(std::lround(std::clamp(exact[k], 0.0, 255.0)))));
    }
    return worst;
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
                                   + std::to_string(jpeg.size()) + " bytes)",
                               std::to_string(w) + "x" + std::to_string(h) + " " + argv[i]);
        }
    } else {
        const auto jpeg = encodeJpeg(pixels);
        const std::string path = writeTemporaryJpeg(jpeg);
        compareWithTjbench(converter, path, jpeg,
                           "synthetic 1920x1080 4:2:2 quality 85 (" + std::to_string(jpeg.size()) + " bytes)",
                           "1920x1080 4:2:2 q85");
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
    const auto converted = converter.convert(yuyv.data(), yuyv.size(), bt709);
    const int error = largestBt709Error(yuyv, converted.frame->plane(0));
    std::printf("  BT.709, largest difference from exact arithmetic in levels: %d (goal: at most 3)\n", error);
    tableRows.push_back("YUYV \u2192 BGRA 1920x1080, BT.709 (ours) vs BT.601 (libyuv)\t"
                        + tableCell(spreadOf(comparison.first), 3, "ms") + "\t"
                        + tableCell(spreadOf(comparison.second), 3, "ms") + "\t"
                        + tableCell(spreadOf(comparison.ratios), 2, "") + "\t\u2264 2.00, within 3 levels of exact ("
                        + std::to_string(error) + ")");
    for (const std::string& row : tableRows)
        std::printf("TABLE\t%s\n", row.c_str());
    return 0;
}
