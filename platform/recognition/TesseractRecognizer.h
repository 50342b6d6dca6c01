#pragma once

#include "platform/recognition/TextRecognizer.h"

#include <memory>

namespace tesseract {
class TessBaseAPI;
}

namespace vidmira::platform {

// The recogniser on Tesseract with its English data. The engine is loaded on the first
// request, on the thread that runs it; a missing language data file fails every request
// with a text that names the package to install. The engine works on the calling thread
// alone, whatever OpenMP is set to in the environment.
class TesseractRecognizer final : public TextRecognizer {
public:
    TesseractRecognizer();
    ~TesseractRecognizer() override;

    std::vector<RecognizedLine> perform(const RecognitionRequest& request, const QImage& image) override;

    static QString missingLanguageDataText();
    // Pictures with fewer rows are recognised at twice their size.
    static constexpr int smallPictureRows = 720;
    static constexpr int engineThreads = 1;

private:
    std::unique_ptr<tesseract::TessBaseAPI> api_;
    bool loaded_ = false;
};

} // namespace vidmira::platform
