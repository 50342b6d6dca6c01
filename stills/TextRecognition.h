#pragma once

#include "frames/FrameSource.h"
#include "stills/Clipboard.h"
#include "platform/recognition/TextRecognizer.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vidmira {
namespace platform {
class SerialQueue;
}
class DeviceObj;
} // namespace vidmira

namespace vidmira::controller {

// The controller's reader of the screen: recognition on its own serial queue for every
// caller, the warm-up that loads the recogniser before it is first needed, and copying
// recognised or selected text to the clipboard.
class TextRecognition {
public:
    using LinesCompletion = std::function<void(std::vector<platform::RecognizedLine>)>;
    using TextCompletion = std::function<void(std::optional<QString>)>;

    using MessagePresenter = std::function<void(const QString&)>;
    // What it announces, each on the main thread: the readiness, the selection mode and the
    // selected text changed.
    struct Signals {
        std::function<void()> readyChanged;
        std::function<void()> selectionActiveChanged;
        std::function<void()> selectedTextChanged;
    };

    // Recognises the pictures frames gives, and shows its notes with presentDisplayMessage.
    TextRecognition(const FrameSource& frames, MessagePresenter presentDisplayMessage, Signals published,
                    platform::TextRecognizerPtr recognizer);
    // Lets work already queued run out; its completions still come, none reaches the owner.
    ~TextRecognition();

    // Warm-up passes at most, and the wait between a failed pass and the next.
    static constexpr int lastPrewarmAttempt = 12;
    static constexpr double prewarmRetryDelay = 3.0;

    // Main thread.
    bool isReady() const { return isReady_; }
    bool prewarmStarted() const { return prewarmStarted_; }
    void startPrewarmIfNeeded();
    bool ensureReady();
    void captureAndCopyText();
    void copyTextToClipboard(const QString& text);
    bool copySelectedDisplayText();
    bool isTextSelectionActive() const { return isTextSelectionActive_; }
    void setTextSelectionActive(bool active);
    const std::optional<QString>& selectedDisplayText() const { return selectedDisplayText_; }
    void setSelectedDisplayText(const std::optional<QString>& text);
    void setClipboard(ClipboardPtr clipboard) { clipboard_ = std::move(clipboard); }
    const ClipboardPtr& clipboard() const { return clipboard_; }

    // Any thread; the completion runs exactly once, on the recognition queue.
    platform::RecognitionRequestPtr recognizeText(const QImage& image, LinesCompletion completion);
    platform::RecognitionRequestPtr extractText(const QImage& image, TextCompletion completion);
    void cancelAll();
    // Replaces the recogniser once the work queued so far has run.
    void setRecognizer(platform::TextRecognizerPtr recognizer);
    // Any thread: waits at most timeoutSeconds for the work queued so far; false on timeout.
    bool waitForQueuedWork(double timeoutSeconds);
    const std::shared_ptr<platform::SerialQueue>& queue() const { return queue_; }
    // Termination, after the queued work ran: unloads the recogniser while the process
    // still runs normally; later requests answer empty.
    void unloadRecognizer();

private:
    struct Shared;
    void runPrewarm(int attempt);
    void setReady();

    const FrameSource& frames_;
    const MessagePresenter presentDisplayMessage_;
    const Signals signals_;
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<platform::SerialQueue> queue_;
    ClipboardPtr clipboard_;
    bool isReady_ = false;
    bool prewarmStarted_ = false;
    bool isTextSelectionActive_ = false;
    std::optional<QString> selectedDisplayText_;
    // Work posted to the main thread reaches the part only while this lives.
    QObject lifetime_;
};

// The recognised text as the copy and log features take it: each line's text, joined by
// line feeds; absent when that is empty.
std::optional<QString> joinedRecognizedText(const std::vector<platform::RecognizedLine>& lines);

} // namespace vidmira::controller
