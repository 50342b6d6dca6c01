#include "platform/image/PngEncoder.h"

#include <QImage>

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using vidmira::platform::PngEncoder;
using vidmira::platform::pngBandCount;

namespace {

// Every byte from a fixed pseudo-random sequence: no two rows alike, so the Up filter's
// differences wrap around in both directions and nothing compresses away.
QImage noise(int width, int height, QImage::Format format, std::uint32_t seed)
{
    QImage image(width, height, format);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = image.scanLine(y);
        for (qsizetype i = 0; i < image.bytesPerLine(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            row[i] = std::uint8_t(seed >> 24);
        }
    }
    if (format == QImage::Format_ARGB32_Premultiplied) {
        // Premultiplied colours never exceed their alpha.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const QRgb p = image.pixel(x, y);
                const int a = qAlpha(p);
                image.setPixel(x, y, qRgba(qRed(p) * a / 255, qGreen(p) * a / 255, qBlue(p) * a / 255, a));
            }
    }
    return image;
}

std::uint32_t bigEndian(const QByteArray& bytes, qsizetype at)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.constData() + at);
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// The file read chunk by chunk, each CRC checked here rather than trusted to a decoder.
struct Chunks {
    QByteArray header;
    QByteArray data; // every IDAT's data in order: one zlib stream
    int dataChunks = 0;
    bool ended = false;
    std::string fault;
};

Chunks chunksOf(const QByteArray& png)
{
    Chunks chunks;
    if (!png.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8))) {
        chunks.fault = "no signature";
        return chunks;
    }
    for (qsizetype at = 8; at < png.size();) {
        if (at + 12 > png.size()) {
            chunks.fault = "truncated chunk";
            return chunks;
        }
        const std::uint32_t length = bigEndian(png, at);
        const QByteArray type = png.mid(at + 4, 4);
        if (at + 12 + qsizetype(length) > png.size()) {
            chunks.fault = "chunk longer than the file";
            return chunks;
        }
        const QByteArray body = png.mid(at + 8, length);
        const uLong crc = crc32(crc32(0, reinterpret_cast<const Bytef*>(type.constData()), 4),
                                reinterpret_cast<const Bytef*>(body.constData()), uInt(length));
        if (crc != bigEndian(png, at + 8 + length)) {
            chunks.fault = "bad CRC in " + type.toStdString();
            return chunks;
        }
        if (chunks.ended) {
            chunks.fault = "data after IEND";
            return chunks;
        }
        if (type == "IHDR")
            chunks.header = body;
        else if (type == "IDAT") {
            chunks.data += body;
            ++chunks.dataChunks;
        } else if (type == "IEND")
            chunks.ended = true;
        at += 12 + length;
    }
    return chunks;
}

// zlib's own inflate, which checks the stream's Adler-32 at its end.
std::optional<QByteArray> inflated(const QByteArray& stream, std::size_t expected)
{
    QByteArray out(qsizetype(expected) + 1, '\0');
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return std::nullopt;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.constData()));
    z.avail_in = uInt(stream.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int result = inflate(&z, Z_FINISH);
    const bool whole = result == Z_STREAM_END && z.avail_in == 0;
    out.resize(qsizetype(z.total_out));
    inflateEnd(&z);
    return whole ? std::optional<QByteArray>(out) : std::nullopt;
}

} // namespace

TEST(PngEncoder, WritesAValidPngOfTheSamePixelsForEverySizeAndFormat)
{
    struct Case {
        const char* name;
        int width, height;
        QImage::Format format;
        int workers;
    };
    const Case cases[] = {
        {"one pixel", 1, 1, QImage::Format_RGB32, 0},
        {"odd width with alpha", 3, 2, QImage::Format_ARGB32, 3},
        {"premultiplied", 17, 5, QImage::Format_ARGB32_Premultiplied, 3},
        {"three bands", 641, 481, QImage::Format_RGB32, 3},
        {"bands of alpha", 641, 481, QImage::Format_ARGB32, 5},
        {"wide and short: no more bands than rows", 30001, 3, QImage::Format_RGB32, 5},
        {"a column", 1, 999, QImage::Format_RGB32, 5},
        {"24-bit input", 1001, 333, QImage::Format_RGB888, 2},
        {"grey input", 777, 555, QImage::Format_Grayscale8, 2},
        {"1080p plus one, odd both ways", 1921, 1081, QImage::Format_RGB32, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PngEncoder encoder("Vidmira.Test.Png", c.workers);
        const QImage image = noise(c.width, c.height, c.format, std::uint32_t(c.width * 7919 + c.height));
        const QByteArray png = encoder.encode(image);
        ASSERT_FALSE(png.isEmpty());

        const Chunks chunks = chunksOf(png);
        ASSERT_EQ(chunks.fault, "");
        EXPECT_TRUE(chunks.ended);
        ASSERT_EQ(chunks.header.size(), 13);
        EXPECT_EQ(bigEndian(chunks.header, 0), std::uint32_t(c.width));
        EXPECT_EQ(bigEndian(chunks.header, 4), std::uint32_t(c.height));
        EXPECT_EQ(chunks.header[8], 8);
        EXPECT_EQ(chunks.header[9], image.hasAlphaChannel() ? 6 : 2);
        const std::size_t rowBytes = std::size_t(c.width) * (image.hasAlphaChannel() ? 4 : 3) + 1;
        const auto rows = inflated(chunks.data, rowBytes * std::size_t(c.height));
        ASSERT_TRUE(rows) << "not one whole zlib stream with a matching checksum";
        ASSERT_EQ(std::size_t(rows->size()), rowBytes * std::size_t(c.height));
        for (int y = 0; y < c.height; ++y)
            ASSERT_EQ(rows->at(qsizetype(std::size_t(y) * rowBytes)), 2) << "row " << y << " is not Up-filtered";

        QImage decoded;
        ASSERT_TRUE(decoded.loadFromData(png, "PNG"));
        EXPECT_EQ(decoded.hasAlphaChannel(), image.hasAlphaChannel());
        const QImage expected = image.convertToFormat(QImage::Format_ARGB32);
        decoded = decoded.convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(decoded.size(), expected.size());
        int differing = 0;
        for (int y = 0; y < c.height; ++y)
            differing += std::memcmp(decoded.constScanLine(y), expected.constScanLine(y), std::size_t(c.width) * 4) != 0;
        EXPECT_EQ(differing, 0) << "rows differ";
    }
}

TEST(PngEncoder, ReadsARegionThroughItsParentsRowStride)
{
    // A capture area's image: a window on a larger frame, its rows a whole frame row apart.
    const QImage frame = noise(1920, 1080, QImage::Format_RGB32, 5);
    const QImage region(frame.constBits() + 100 * frame.bytesPerLine() + 4 * 301, 1001, 701, frame.bytesPerLine(),
                        QImage::Format_RGB32);
    const PngEncoder encoder("Vidmira.Test.Png", 3);
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(encoder.encode(region), "PNG"));
    EXPECT_EQ(decoded.convertToFormat(QImage::Format_RGB32), region.copy());
}

TEST(PngEncoder, GivesNothingForANullImage)
{
    EXPECT_TRUE(PngEncoder("Vidmira.Test.Png", 1).encode(QImage()).isEmpty());
}

TEST(PngEncoder, CutsBandsOnlyWhereEachIsWorthAThread)
{
    struct Case {
        int height;
        std::size_t rowBytes;
        int workers;
        std::size_t minimum;
        int bands;
    };
    const Case cases[] = {
        {1080, 5761, 5, 256 * 1024, 6},     // 1080p RGB: one band per thread
        {1080, 5761, 5, 2 * 1024 * 1024, 2}, // only as many as the minimum size allows
        {100, 301, 5, 256 * 1024, 1},       // small: the calling thread alone
        {3, 1 << 20, 5, 256 * 1024, 3},     // no more bands than rows
        {720, 3841, 0, 256 * 1024, 1},      // no workers
        {0, 100, 5, 256 * 1024, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pngBandCount(c.height, c.rowBytes, c.workers, c.minimum), c.bands)
            << c.height << " rows of " << c.rowBytes << " bytes, " << c.workers << " workers";
}
