#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

namespace vidmira {

// Whether two images hold the same pixels: the same size and format and the same bytes in
// every row (the padding bytes after a row's last pixel not counted). Two views of one memory are
// the same without a look at their bytes.
bool haveSamePixels(const QImage& a, const QImage& b);

// The PNG of the frame encoded last, so that a client asking again for a screen that did
// not change gets it without a second encoding. It is handed out only for the same frame
// identifier (fingerprint and geometry: size, crop, scale, limits, capture-area flag) and
// the same source pixels, since a fingerprint can stay put while a few pixels change.
// Holds the source image (and so its frame) until another frame is remembered. Not
// thread-safe: one queue uses it.
class LastEncodedFrame {
public:
    std::optional<QByteArray> pngFor(const QString& id, const QImage& source) const;
    void remember(const QString& id, const QImage& source, const QByteArray& png);

private:
    QString id_;
    QImage source_;
    QByteArray png_;
};

} // namespace vidmira
