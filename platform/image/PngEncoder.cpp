#include "platform/image/PngEncoder.h"

#include "platform/dispatch/SerialQueue.h"
#include "platform/dispatch/Condition.h"

#include <libyuv/convert_from_argb.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>

namespace vidmira::platform {
namespace {

// QImage's 32-bit formats are native-endian words: B, G, R, A in memory here.
static_assert(std::endian::native == std::endian::little, "the row conversions assume a little-endian machine");

constexpr std::uint8_t upFilter = 2;
constexpr unsigned char signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Deflate with a 32 KiB window, compressed at the fastest level; the two bytes are a
// multiple of 31 as the zlib format wants.
constexpr unsigned char zlibHeader[] = {0x78, 0x01};
constexpr std::uint32_t largestChunk = 0x7FFFFFFF;

void appendBigEndian(QByteArray& out, std::uint32_t value)
{
    const char bytes[] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    out.append(bytes, 4);
}

uLong crcOf(uLong crc, const void* data, std::size_t size)
{
    return crc32(crc, static_cast<const Bytef*>(data), static_cast<uInt>(size));
}

void appendChunk(QByteArray& out, const char type[4], const QByteArray& data)
{
    appendBigEndian(out, std::uint32_t(data.size()));
    out.append(type, 4);
    out.append(data);
    appendBigEndian(out, std::uint32_t(crcOf(crcOf(0, type, 4), data.constData(), std::size_t(data.size()))));
}

// One band of rows on its way to its own IDAT chunk.
struct Band {
    int firstRow = 0;
    int endRow = 0;
    bool last = false;
    QByteArray deflated;   // raw deflate, flushed to a byte boundary (ended when last)
    uLong deflatedCrc = 0; // CRC-32 of deflated alone
    uLong adler = 1;       // Adler-32 of the filtered rows
    std::size_t filteredBytes = 0;
    bool compressed = false;
};

class DeflateStream {
public:
    DeflateStream() { ready_ = deflateInit2(&stream_, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK; }
    ~DeflateStream()
    {
        if (ready_)
            deflateEnd(&stream_);
    }
    DeflateStream(const DeflateStream&) = delete;
    DeflateStream& operator=(const DeflateStream&) = delete;

    bool ready() const { return ready_; }
    z_stream& get() { return stream_; }

private:
    z_stream stream_{};
    bool ready_ = false;
};

// Feeds size bytes into stream, appending what comes out to out; flush as deflate takes it.
bool deflateInto(z_stream& stream, const std::uint8_t* data, std::size_t size, int flush, QByteArray& out,
                 std::size_t& written)
{
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(size);
    for (;;) {
        if (written == std::size_t(out.size()))
            out.resize(out.size() + std::max<qsizetype>(out.size() / 2, 64 * 1024));
        stream.next_out = reinterpret_cast<Bytef*>(out.data()) + written;
        stream.avail_out = static_cast<uInt>(std::size_t(out.size()) - written);
        const int result = deflate(&stream, flush);
        written = std::size_t(out.size()) - stream.avail_out;
        if (result == Z_STREAM_END)
            return true;
        if (result != Z_OK && result != Z_BUF_ERROR)
            return false;
        // Done once the input is used and deflate left room: nothing of it is held back.
        if (stream.avail_in == 0 && stream.avail_out != 0 && flush != Z_FINISH)
            return true;
        // No progress although there was room: another turn would make none either.
        if (result == Z_BUF_ERROR && stream.avail_out != 0)
            return false;
    }
}

// Filters and compresses band's rows of image (RGB32 or ARGB32).
void compressBand(const QImage& image, bool alpha, Band& band)
{
    const std::size_t width = std::size_t(image.width());
    const std::size_t rowBytes = width * (alpha ? 4 : 3);
    std::vector<std::uint8_t> buffer(3 * rowBytes + 1);
    std::uint8_t* previous = buffer.data();
    std::uint8_t* current = previous + rowBytes;
    std::uint8_t* filtered = current + rowBytes;
    const auto convertRow = [&](int y, std::uint8_t* out) {
        const std::uint8_t* in = image.constScanLine(y);
        // libyuv's names read the words' bytes backwards: its ARGB is B, G, R, A in memory,
        // its RAW is R, G, B and its ABGR is R, G, B, A, the byte orders PNG wants.
        if (alpha)
            libyuv::ARGBToABGR(in, 0, out, 0, int(width), 1);
        else
            libyuv::ARGBToRAW(in, 0, out, 0, int(width), 1);
    };
    // The Up filter reads the row above the band; above the first row it reads zeros.
    if (band.firstRow > 0)
        convertRow(band.firstRow - 1, previous);
    else
        std::fill_n(previous, rowBytes, 0);

    DeflateStream deflater;
    if (!deflater.ready())
        return;
    band.deflated.resize(qsizetype(deflateBound(&deflater.get(), uLong((rowBytes + 1) * std::size_t(band.endRow - band.firstRow)))) + 64);
    std::size_t written = 0;
    filtered[0] = upFilter;
    for (int y = band.firstRow; y < band.endRow; ++y) {
        convertRow(y, current);
        for (std::size_t i = 0; i < rowBytes; ++i)
            filtered[i + 1] = std::uint8_t(current[i] - previous[i]);
        band.adler = adler32(band.adler, filtered, static_cast<uInt>(rowBytes + 1));
        if (!deflateInto(deflater.get(), filtered, rowBytes + 1, Z_NO_FLUSH, band.deflated, written))
            return;
        std::swap(previous, current);
    }
    if (!deflateInto(deflater.get(), nullptr, 0, band.last ? Z_FINISH : Z_SYNC_FLUSH, band.deflated, written))
        return;
    band.deflated.resize(qsizetype(written));
    band.filteredBytes = (rowBytes + 1) * std::size_t(band.endRow - band.firstRow);
    band.deflatedCrc = crcOf(0, band.deflated.constData(), written);
    band.compressed = written <= largestChunk - sizeof zlibHeader - 4;
}

// The bands of one image, shared with the workers that compress them: a worker that
// answers after the encoder gave up still writes into live memory.
struct Job {
    QImage image;
    bool alpha = false;
    std::vector<Band> bands;
    threading::Mutex mutex{"PngEncoder.mutex"};
    threading::Condition finished;
    int pending = 0;

    void run(std::size_t index)
    {
        try {
            compressBand(image, alpha, bands[index]);
        } catch (...) {
            // A band without memory stays uncompressed, which fails the whole image.
        }
        std::lock_guard lock(mutex);
        --pending;
        finished.notify_all();
    }
};

QByteArray assembled(const Job& job)
{
    std::size_t total = sizeof signature + 25 + 12;
    for (const Band& band : job.bands)
        total += std::size_t(band.deflated.size()) + 12;
    QByteArray png;
    png.reserve(qsizetype(total + sizeof zlibHeader + 4));
    png.append(reinterpret_cast<const char*>(signature), sizeof signature);

    QByteArray header;
    appendBigEndian(header, std::uint32_t(job.image.width()));
    appendBigEndian(header, std::uint32_t(job.image.height()));
    // 8 bits per channel, truecolour (6: with alpha), deflate, adaptive filtering, no interlace.
    header.append(char(8)).append(char(job.alpha ? 6 : 2)).append(char(0)).append(char(0)).append(char(0));
    appendChunk(png, "IHDR", header);

    uLong adler = 1;
    for (std::size_t i = 0; i < job.bands.size(); ++i) {
        const Band& band = job.bands[i];
        adler = adler32_combine(adler, band.adler, z_off_t(band.filteredBytes));
        const bool first = i == 0;
        const std::size_t length =
            std::size_t(band.deflated.size()) + (first ? sizeof zlibHeader : 0) + (band.last ? 4 : 0);
        appendBigEndian(png, std::uint32_t(length));
        uLong crc = crcOf(0, "IDAT", 4);
        png.append("IDAT", 4);
        if (first) {
            png.append(reinterpret_cast<const char*>(zlibHeader), sizeof zlibHeader);
            crc = crcOf(crc, zlibHeader, sizeof zlibHeader);
        }
        png.append(band.deflated);
        crc = crc32_combine(crc, band.deflatedCrc, z_off_t(band.deflated.size()));
        if (band.last) {
            const qsizetype at = png.size();
            appendBigEndian(png, std::uint32_t(adler));
            crc = crcOf(crc, png.constData() + at, 4);
        }
        appendBigEndian(png, std::uint32_t(crc));
    }
    appendChunk(png, "IEND", {});
    return png;
}

} // namespace

int pngBandCount(int height, std::size_t rowBytes, int workers, std::size_t minimumBandBytes)
{
    if (height <= 0)
        return 1;
    const std::size_t total = std::size_t(height) * rowBytes;
    const std::size_t bySize = std::max<std::size_t>(1, total / std::max<std::size_t>(1, minimumBandBytes));
    return int(std::min({std::size_t(std::max(0, workers)) + 1, bySize, std::size_t(height)}));
}

PngEncoder::PngEncoder(const std::string& label, int workers)
{
    for (int i = 1; i <= workers; ++i)
        workers_.push_back(std::make_unique<SerialQueue>(label + std::to_string(i)));
}

PngEncoder::~PngEncoder() = default;

QByteArray PngEncoder::encode(const QImage& input) const
{
    if (input.isNull())
        return {};
    auto job = std::make_shared<Job>();
    job->alpha = input.hasAlphaChannel();
    const QImage::Format format = job->alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    job->image = input.format() == format ? input : input.convertToFormat(format);
    if (job->image.isNull())
        return {};
    const int height = job->image.height();
    const std::size_t rowBytes = std::size_t(job->image.width()) * (job->alpha ? 4 : 3) + 1;
    const int bands = pngBandCount(height, rowBytes, workers(), minimumBandBytes);
    for (int b = 0; b < bands; ++b) {
        Band band;
        band.firstRow = int(std::int64_t(height) * b / bands);
        band.endRow = int(std::int64_t(height) * (b + 1) / bands);
        band.last = b == bands - 1;
        job->bands.push_back(std::move(band));
    }
    job->pending = bands;
    for (std::size_t b = 1; b < job->bands.size(); ++b)
        workers_[b - 1]->async([job, b] { job->run(b); });
    job->run(0);
    {
        std::unique_lock lock(job->mutex);
        if (!job->finished.wait_for(lock, std::chrono::duration<double>(bandWaitSeconds),
                                    [&] { return job->pending == 0; }))
            return {};
    }
    for (const Band& band : job->bands)
        if (!band.compressed)
            return {};
    try {
        return assembled(*job);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

} // namespace vidmira::platform
