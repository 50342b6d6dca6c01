#include "platform/recognition/TextRecognizer.h"

namespace vidmira::platform {

RecognizedLine makeRecognizedLine(std::vector<RecognizedWord> words)
{
    RecognizedLine line;
    for (const auto& word : words) {
        if (!line.text.isEmpty())
            line.text += u' ';
        line.wordStarts.push_back(line.text.size());
        line.text += word.text;
        line.box = line.box.isNull() ? word.box : line.box.united(word.box);
    }
    line.words = std::move(words);
    return line;
}

std::optional<QRectF> RecognizedLine::boundingBox(qsizetype start, qsizetype length) const
{
    if (length <= 0)
        return std::nullopt;
    const qsizetype end = start + length;
    std::optional<QRectF> result;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const qsizetype wordStart = wordStarts[i];
        const qsizetype wordEnd = wordStart + words[i].text.size();
        if (wordStart < end && start < wordEnd)
            result = result ? result->united(words[i].box) : words[i].box;
    }
    return result;
}

} // namespace vidmira::platform
