#pragma once

#include <QByteArray>
#include <QImage>

#include <memory>
#include <string>
#include <vector>

namespace vidmira::platform {

class SerialQueue;

// How many bands of rows an image of height rows, each rowBytes long once filtered, is
// compressed in: one per worker and one for the calling thread, but no band smaller than
// minimumBandBytes (below that, handing a band to another thread costs more than it saves)
// and never more bands than rows.
int pngBandCount(int height, std::size_t rowBytes, int workers, std::size_t minimumBandBytes);

// Writes images as PNG for speed: 8 bits per channel, RGB (RGBA when the image has an
// alpha channel), every row with the Up filter, zlib at its fastest level. A large image is
// cut into bands of rows that worker queues compress at the same time; each band's deflate
// stream ends flushed to a byte boundary, so the bands follow one another as one zlib
// stream, each in an IDAT chunk of its own. The pixels survive unchanged (premultiplied
// colours are written unpremultiplied, as PNG stores them).
class PngEncoder {
public:
    // Bands wait at most this long for the workers; a machine that slow gets no PNG.
    static constexpr double bandWaitSeconds = 10.0;
    // A band smaller than this is compressed where its neighbour is.
    static constexpr std::size_t minimumBandBytes = 256 * 1024;

    // workers: queues besides the calling thread that compress bands, named label1,
    // label2 ...; with 0 every image is compressed on the calling thread.
    PngEncoder(const std::string& label, int workers);
    ~PngEncoder();
    PngEncoder(const PngEncoder&) = delete;
    PngEncoder& operator=(const PngEncoder&) = delete;

    // The PNG of image; empty for a null image, or when memory, zlib or a worker that did
    // not answer within bandWaitSeconds failed it. Any thread, several at once.
    QByteArray encode(const QImage& image) const;

    int workers() const { return int(workers_.size()); }

private:
    std::vector<std::unique_ptr<SerialQueue>> workers_;
};

} // namespace vidmira::platform
