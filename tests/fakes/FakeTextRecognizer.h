#pragma once

#include "stills/Clipboard.h"
#include "platform/recognition/TextRecognizer.h"
#include "platform/time/Clock.h"

#include <QStringList>

#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <variant>

namespace vidmira::testing {

// A recogniser that answers from a script: each request takes the next answer (lines of
// text, or an error text), and the last answer repeats. It can hold a request until the
// test lets it go, to line up work behind it.
class FakeTextRecognizer final : public platform::TextRecognizer {
public:
    using Answer = std::variant<QStringList, QString>; // lines, or the error's text

    void script(std::deque<Answer> answers)
    {
        std::lock_guard guard(mutex_);
        answers_ = std::move(answers);
    }
    // The next request waits in perform() until release() is called.
    void holdNext()
    {
        std::lock_guard guard(mutex_);
        gate_.emplace();
        entered_.emplace();
        gateFuture_ = gate_->get_future().share();
        armed_ = true;
    }
    void waitUntilHeld() { entered_->get_future().wait(); }
    void release() { gate_->set_value(); }

    int calls() const
    {
        std::lock_guard guard(mutex_);
        return calls_;
    }
    // When each request ran, on the process clock.
    std::vector<double> times() const
    {
        std::lock_guard guard(mutex_);
        return times_;
    }
    std::vector<QSize> imageSizes() const
    {
        std::lock_guard guard(mutex_);
        return sizes_;
    }

    std::vector<platform::RecognizedLine> perform(const platform::RecognitionRequest& request,
                                                  const QImage& image) override
    {
        std::shared_future<void> gate;
        Answer answer;
        {
            std::lock_guard guard(mutex_);
            if (armed_) {
                armed_ = false;
                gate = gateFuture_;
                entered_->set_value();
            }
        }
        if (gate.valid())
            gate.wait();
        if (request.isCancelled())
            throw platform::RecognitionError(QStringLiteral("cancelled"), true);
        {
            std::lock_guard guard(mutex_);
            ++calls_;
            sizes_.push_back(image.size());
            times_.push_back(platform::processClock().uptime());
            answer = answers_.empty() ? Answer(QStringList{}) : answers_.front();
            if (answers_.size() > 1)
                answers_.pop_front();
        }
        if (const auto* error = std::get_if<QString>(&answer))
            throw platform::RecognitionError(*error, false);
        std::vector<platform::RecognizedLine> lines;
        // Line i lies in row i from the top, word j in column j.
        const QStringList texts = std::get<QStringList>(answer);
        for (qsizetype i = 0; i < texts.size(); ++i) {
            const QString& text = texts[i];
            std::vector<platform::RecognizedWord> words;
            const QStringList split = text.split(u' ', Qt::SkipEmptyParts);
            for (qsizetype j = 0; j < split.size(); ++j)
                words.push_back({split[j], QRectF(0.05 + 0.15 * double(j), 0.9 - 0.1 * double(i), 0.1, 0.05)});
            lines.push_back(platform::makeRecognizedLine(std::move(words)));
            lines.back().text = text; // kept as scripted, blanks included
        }
        return lines;
    }

private:
    mutable std::mutex mutex_;
    std::deque<Answer> answers_;
    int calls_ = 0;
    std::vector<QSize> sizes_;
    std::vector<double> times_;
    std::optional<std::promise<void>> gate_;
    std::optional<std::promise<void>> entered_;
    std::shared_future<void> gateFuture_;
    bool armed_ = false;
};

// A clipboard that keeps what it was given.
class FakeClipboard final : public controller::Clipboard {
public:
    void setText(const QString& value) override
    {
        text = value;
        ++writes;
    }
    bool setImage(const QImage& value) override
    {
        image = value;
        ++writes;
        return acceptsImages;
    }
    std::optional<QString> text;
    QImage image;
    int writes = 0;
    bool acceptsImages = true;
};

} // namespace vidmira::testing
