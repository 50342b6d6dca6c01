#pragma once

#include <QImage>
#include <atomic>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace vidmira::platform {

// One recognised word: its text and its box in the image, normalised to 0…1 with the
// origin at the bottom left (y grows upwards), as the display geometry expects.
struct RecognizedWord {
    QString text;
    QRectF box;
};

// One recognised line. Its text is its words joined by single blanks; each word's
// position in that text is where it starts, so a character range maps back to words.
struct RecognizedLine {
    QString text;
    QRectF box;
    std::vector<RecognizedWord> words;
    std::vector<qsizetype> wordStarts;

    // The union of the boxes of the words that the characters [start, start + length)
    // overlap; absent when the range touches no word.
    std::optional<QRectF> boundingBox(qsizetype start, qsizetype length) const;
};

RecognizedLine makeRecognizedLine(std::vector<RecognizedWord> words);

// A recognition that did not complete. cancelled marks the request's own cancellation,
// which callers do not report.
class RecognitionError : public std::runtime_error {
public:
    RecognitionError(const QString& text, bool cancelled)
        : std::runtime_error(text.toStdString()), cancelled_(cancelled) {}
    bool cancelled() const { return cancelled_; }

private:
    bool cancelled_;
};

// A request to recognise the text of one image. Cancelling is safe from any thread; a
// request cancelled before it runs fails at once with a cancelled error, one cancelled
// while it runs as soon as the recogniser can stop.
class RecognitionRequest {
public:
    void cancel() { cancelled_.store(true); }
    bool isCancelled() const { return cancelled_.load(); }

private:
    std::atomic<bool> cancelled_{false};
};
using RecognitionRequestPtr = std::shared_ptr<RecognitionRequest>;

// The recogniser. perform() runs synchronously on the caller's thread; callers run one
// request at a time (the backend is not reentrant). Throws RecognitionError.
class TextRecognizer {
public:
    virtual ~TextRecognizer() = default;
    // Lines in reading order: top to bottom, each line's words left to right.
    virtual std::vector<RecognizedLine> perform(const RecognitionRequest& request, const QImage& image) = 0;
};
using TextRecognizerPtr = std::shared_ptr<TextRecognizer>;

} // namespace vidmira::platform
