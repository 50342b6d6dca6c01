#include "platform/recognition/TesseractRecognizer.h"

#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <memory>

namespace vidmira::platform {

namespace {

QRectF normalisedBox(int left, int top, int right, int bottom, int width, int height)
{
    // Tesseract counts rows from the top; the recogniser's boxes count from the bottom.
    const double w = width;
    const double h = height;
    return QRectF(left / w, 1.0 - bottom / h, (right - left) / w, (bottom - top) / h);
}

// Asked by the engine between words: a cancelled request stops the pass there.
bool requestCancelled(void* request, int)
{
    return static_cast<const RecognitionRequest*>(request)->isCancelled();
}

RecognitionError cancelledError()
{
    return RecognitionError(QStringLiteral("The text recognition request was cancelled."), true);
}

} // namespace

TesseractRecognizer::TesseractRecognizer() = default;
TesseractRecognizer::~TesseractRecognizer()
{
    if (api_)
        api_->End();
}

QString TesseractRecognizer::missingLanguageDataText()
{
    return QStringLiteral("Text recognition needs the English language data of Tesseract (package tesseract-ocr-eng).");
}

std::vector<RecognizedLine> TesseractRecognizer::perform(const RecognitionRequest& request, const QImage& image)
{
    if (request.isCancelled())
        throw cancelledError();
    // The engine asks for up to ten OpenMP threads per step, and they spin while they wait
    // for one another: on a machine whose cores are all busy a page then takes minutes
    // instead of seconds, while one thread reads it as fast on an idle machine
    // (bench/recognition). The engine names its thread counts, which override the count
    // set here, but the runtime's dynamic adjustment never goes above it. Both are
    // settings of the calling thread, so they are made before every request.
    omp_set_dynamic(1);
    omp_set_num_threads(engineThreads);
    if (!loaded_) {
        auto api = std::make_unique<tesseract::TessBaseAPI>();
        if (api->Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0)
            throw RecognitionError(missingLanguageDataText(), false);
        api->SetPageSegMode(tesseract::PSM_AUTO);
        // Screens carry no resolution; a fixed one spares the estimate and its console line.
        api->SetVariable("user_defined_dpi", "96");
        api->SetVariable("debug_file", "/dev/null");
        api_ = std::move(api);
        loaded_ = true;
    }
    if (image.isNull() || image.width() < 3 || image.height() < 3)
        return {};

    QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    // Small pictures hold small text, which the engine reads far better at twice the size
    // (bench/recognition measures it); the boxes are normalised, so they do not change.
    if (grey.height() < smallPictureRows && grey.height() >= 16)
        grey = grey.scaled(grey.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    api_->SetImage(grey.constBits(), grey.width(), grey.height(), 1, static_cast<int>(grey.bytesPerLine()));
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = requestCancelled;
    monitor.cancel_this = const_cast<RecognitionRequest*>(&request);
    const bool recognised = api_->Recognize(&monitor) == 0;
    // The page layout runs before the engine first asks, so a request cancelled then ends
    // here; what was read after a cancellation is not handed out either.
    if (request.isCancelled()) {
        api_->Clear();
        throw cancelledError();
    }
    if (!recognised) {
        api_->Clear();
        throw RecognitionError(QStringLiteral("Tesseract could not recognise the image."), false);
    }

    std::vector<RecognizedLine> lines;
    std::vector<RecognizedWord> words;
    std::unique_ptr<tesseract::ResultIterator> it(api_->GetIterator());
    if (it) {
        do {
            if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE) && !words.empty())
                lines.push_back(makeRecognizedLine(std::exchange(words, {})));
            std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_WORD));
            const QString word = QString::fromUtf8(text.get()).trimmed();
            int left = 0, top = 0, right = 0, bottom = 0;
            if (!word.isEmpty() && it->BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom))
                words.push_back({word, normalisedBox(left, top, right, bottom, grey.width(), grey.height())});
        } while (it->Next(tesseract::RIL_WORD));
    }
    if (!words.empty())
        lines.push_back(makeRecognizedLine(std::move(words)));
    api_->Clear();
    return lines;
}

} // namespace vidmira::platform
