/*
 * Reads text out of images on a serial queue and brings the answers back for copying.
 * recognizeText queues a request and extractText wraps it to give joined text; captureAndCopyText
 * adds the readiness check, the snapshot and the return to the main thread. A warm-up pass on the
 * same queue loads the recogniser and is retried until it passes or the attempts run out. Queued
 * work reaches the recogniser through Shared, and after construction the recogniser is touched
 * only through that queue, so it has no lock of its own.
 */
#include "stills/TextRecognition.h"

#include "foundation/Console.h"
#include "platform/dispatch/MainThread.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/time/Clock.h"
#include "platform/dispatch/Mutex.h"

#include <QPointer>

#include <atomic>
#include <chrono>
#include <future>

namespace vidmira::controller {

namespace {

const QString preparingMessage = QStringLiteral("Preparing text recognition… try again in a moment.");

} // namespace

// What the queued work reaches after the part is gone: the recogniser and the requests
// still outstanding.
struct TextRecognition::Shared {
    platform::TextRecognizerPtr recognizer;
    threading::Mutex lock{"TextRecognition.lock"};
    // Holds a request from before it is queued until its work ends, so that cancelAll also reaches
    // those still waiting. Guarded by lock.
    std::map<const platform::RecognitionRequest*, platform::RecognitionRequestPtr> active;
    std::atomic<bool> ownerAlive{true};
};

std::optional<QString> joinedRecognizedText(const std::vector<platform::RecognizedLine>& lines)
{
    QStringList texts;
    // Empty lines are skipped first so that they leave no blank rows in the joined text.
    for (const auto& line : lines) {
        if (!line.text.isEmpty())
            texts.append(line.text);
    }
    QString joined = texts.join(u'\n');
    if (joined.isEmpty())
        return std::nullopt;
    return joined;
}

TextRecognition::TextRecognition(const FrameSource& frames, MessagePresenter presentDisplayMessage, Signals published,
                                 platform::TextRecognizerPtr recognizer)
    : frames_(frames)
    , presentDisplayMessage_(std::move(presentDisplayMessage))
    , signals_(std::move(published))
    , shared_(std::make_shared<Shared>())
    , queue_(std::make_shared<platform::SerialQueue>("Vidmira.TextRecognition"))
{
    shared_->recognizer = std::move(recognizer);
}

TextRecognition::~TextRecognition()
{
    // Set before the wait, so warm-up passes still queued return at once, while recognitions run
    // to their completion. The empty sync returns when the work ahead of it is done.
    shared_->ownerAlive.store(false);
    queue_->sync([] {});
}

platform::RecognitionRequestPtr TextRecognition::recognizeText(const QImage& image, LinesCompletion completion)
{
    auto request = std::make_shared<platform::RecognitionRequest>();
    {
        std::lock_guard guard(shared_->lock);
        shared_->active.emplace(request.get(), request);
    }
    queue_->async([shared = shared_, request, image, completion = std::move(completion)] {
        // A failure, a cancellation or a missing recogniser leaves lines empty, and the completion
        // still runs, so a caller waiting for an answer gets one.
        std::vector<platform::RecognizedLine> lines;
        try {
            if (shared->recognizer)
                lines = shared->recognizer->perform(*request, image);
        } catch (const platform::RecognitionError& error) {
            if (!error.cancelled())
                Console::log(QStringLiteral("Failed to perform text recognition: ") + QString::fromStdString(error.what()));
        } catch (const std::exception& error) {
            Console::log(QStringLiteral("Failed to perform text recognition: ") + QString::fromStdString(error.what()));
        }
        if (completion)
            completion(std::move(lines));
        if (shared->ownerAlive.load()) {
            std::lock_guard guard(shared->lock);
            shared->active.erase(request.get());
        }
    });
    return request;
}

platform::RecognitionRequestPtr TextRecognition::extractText(const QImage& image, TextCompletion completion)
{
    return recognizeText(image, [completion = std::move(completion)](std::vector<platform::RecognizedLine> lines) {
        if (completion)
            completion(joinedRecognizedText(lines));
    });
}

void TextRecognition::cancelAll()
{
    // Requests are copied out so that cancel runs without the lock held; the copies also keep them
    // alive if their work ends meanwhile.
    std::vector<platform::RecognitionRequestPtr> requests;
    {
        std::lock_guard guard(shared_->lock);
        for (const auto& [key, request] : shared_->active)
            requests.push_back(request);
    }
    for (const auto& request : requests)
        request->cancel();
}

void TextRecognition::setRecognizer(platform::TextRecognizerPtr recognizer)
{
    // Capturing recognizer by reference works because sync returns only after the lambda has run.
    queue_->sync([this, &recognizer] { shared_->recognizer = std::move(recognizer); });
}

void TextRecognition::unloadRecognizer()
{
    queue_->async([shared = shared_] { shared->recognizer.reset(); });
}

bool TextRecognition::waitForQueuedWork(double timeoutSeconds)
{
    // Shared with the queued marker, which may run after a timeout has already ended this call.
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    queue_->async([done] { done->set_value(); });
    return future.wait_for(std::chrono::duration<double>(timeoutSeconds)) == std::future_status::ready;
}

// --- Warm-up -------------------------------------------------------------------------

void TextRecognition::startPrewarmIfNeeded()
{
    if (isReady_ || prewarmStarted_)
        return;
    // Set before the first pass, so repeated calls while it is under way start no second chain.
    prewarmStarted_ = true;
    runPrewarm(0);
}

void TextRecognition::runPrewarm(int attempt)
{
    QPointer<QObject> owner(&lifetime_);
    TextRecognition* self = this;
    queue_->async([owner, self, shared = shared_, attempt] {
        if (!shared->ownerAlive.load())
            return;
        // A blank square holds no text; the pass only loads the recogniser.
        QImage blank(64, 64, QImage::Format_Grayscale8);
        blank.fill(Qt::white);
        bool passed = false;
        if (!shared->recognizer)
            return;
        try {
            platform::RecognitionRequest request;
            shared->recognizer->perform(request, blank);
            passed = true;
        } catch (const std::exception& error) {
            Console::log(QStringLiteral("Text recognition warm-up pass failed (will retry): ")
                         + QString::fromStdString(error.what()));
        }
        // Runs on the main thread, where owner tells whether self still exists.
        const auto setReady = [owner, self] {
            if (owner)
                self->setReady();
        };
        // Attempts count from 0 to lastPrewarmAttempt, so 12 allows 13 passes with 12 waits of 3 s
        // between them, 36 s of waiting in all, before the features are enabled regardless.
        if (passed) {
            platform::postToMain(setReady);
            Console::log("Text recognition warm-up complete; OCR features are ready.");
        } else if (attempt >= lastPrewarmAttempt) {
            Console::log("Text recognition warm-up did not confirm after retries; enabling OCR features anyway.");
            platform::postToMain(setReady);
        } else {
            // The wait sits on the clock, not on the queue, so recognitions can run between
            // attempts. The retry goes through the main thread because owner is checked and
            // runPrewarm called there.
            platform::processClock().schedule(prewarmRetryDelay, [owner, self, attempt] {
                platform::postToMain([owner, self, attempt] {
                    if (owner)
                        self->runPrewarm(attempt + 1);
                });
            });
        }
    });
}

void TextRecognition::setReady()
{
    // Readiness is announced once and never taken back.
    if (isReady_)
        return;
    isReady_ = true;
    signals_.readyChanged();
}

bool TextRecognition::ensureReady()
{
    if (isReady_)
        return true;
    // The refused action is not kept for later; the message asks the user to repeat it.
    startPrewarmIfNeeded();
    presentDisplayMessage_(preparingMessage);
    return false;
}

// --- Copying ---------------------------------------------------------------------------

void TextRecognition::captureAndCopyText()
{
    if (!ensureReady())
        return;
    const auto snapshot = frames_.currentFrameSnapshot(true, QStringLiteral("text extraction"));
    if (!snapshot)
        return;
    QPointer<QObject> owner(&lifetime_);
    TextRecognition* self = this;
    extractText(snapshot->image, [owner, self](std::optional<QString> text) {
        platform::postToMain([owner, self, text = std::move(text)] {
            if (!owner)
                return;
            if (text) {
                self->copyTextToClipboard(*text);
                self->presentDisplayMessage_(QStringLiteral("Copied text to clipboard."));
            } else {
                Console::log("No text recognized.");
                self->presentDisplayMessage_(QStringLiteral("No text found in the current frame."));
            }
        });
    });
}

// The logged length counts code points, so an emoji that takes two UTF-16 units adds one.
void TextRecognition::copyTextToClipboard(const QString& text)
{
    if (clipboard_)
        clipboard_->setText(text);
    // Screen text may hold secrets, so the log keeps only its length.
    Console::log(QStringLiteral("Extracted text copied to clipboard: ") + QString::number(text.toUcs4().size())
                 + QStringLiteral(" characters"));
}

bool TextRecognition::copySelectedDisplayText()
{
    if (!selectedDisplayText_)
        return false;
    // A selection of blanks only counts as none and leaves the clipboard as it was.
    const QString trimmed = selectedDisplayText_->trimmed();
    if (trimmed.isEmpty())
        return false;
    copyTextToClipboard(trimmed);
    return true;
}

void TextRecognition::setTextSelectionActive(bool active)
{
    // The flag is stored before the signal, so a listener reads the new value; setting the same
    // value signals again.
    isTextSelectionActive_ = active;
    signals_.selectionActiveChanged();
}

void TextRecognition::setSelectedDisplayText(const std::optional<QString>& text)
{
    selectedDisplayText_ = text;
    signals_.selectedTextChanged();
}

} // namespace vidmira::controller
