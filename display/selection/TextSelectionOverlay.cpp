#include "display/selection/TextSelectionOverlay.h"

#include "foundation/Console.h"
#include "capture/DeviceObj.h"
#include "display/selection/CaptureAreaSelection.h"
#include "platform/dispatch/MainThread.h"
#include "platform/time/Clock.h"

#include <cmath>

namespace vidmira::display {

namespace {

TextSelectionOverlay*& registered()
{
    static TextSelectionOverlay* overlay = nullptr;
    return overlay;
}

// The 64 x 36 luma grid the change watch compares.
constexpr int fingerprintWidth = 64;
constexpr int fingerprintHeight = 36;

double now() { return platform::processClock().uptime(); }

} // namespace

TextSelectionOverlay::TextSelectionOverlay(Dependencies dependencies)
    : deps_(std::move(dependencies))
{
    registered() = this;
}

TextSelectionOverlay::~TextSelectionOverlay()
{
    if (registered() == this)
        registered() = nullptr;
    if (request_)
        request_->cancel();
    delete view_.data();
}

TextSelectionOverlay* TextSelectionOverlay::mainWindowOverlay() { return registered(); }

QWidget* TextSelectionOverlay::host() const { return deps_.host ? deps_.host() : nullptr; }

bool TextSelectionOverlay::isActive() const { return deps_.deviceObj.isTextSelectionActive(); }

void TextSelectionOverlay::toggle()
{
    if (isActive())
        dismiss(true);
    else
        start();
}

void TextSelectionOverlay::start()
{
    dismiss(false);
    // Whatever the user held on the target stays held no longer once the mouse selects text.
    if (deps_.releaseInputs)
        deps_.releaseInputs();
    QWidget* view = host();
    if (!view || !view->window()->isVisible()) {
        Console::log("Select Text ignored because this ViewController does not own the visible display window.");
        if (deps_.beep)
            deps_.beep();
        return;
    }
    if (!deps_.deviceObj.ensureTextRecognitionReady()) {
        Console::log("Select Text deferred: text recognition is still warming up.");
        return;
    }
    const auto snapshot = deps_.deviceObj.currentFrameSnapshot(false, QStringLiteral("interactive text selection"));
    const auto geometry = deps_.captureArea.videoGeometry();
    if (!snapshot || !geometry) {
        if (deps_.beep)
            deps_.beep();
        return;
    }
    deps_.captureArea.hidePersistentCropOverlay();
    openingID_ = ++lastOpeningID_;
    placement_ = Placement{*geometry, QRectF(view->rect())};
    deps_.deviceObj.setTextSelectionActive(true);
    deps_.deviceObj.setSelectedDisplayText(std::nullopt);
    install({}, true);
    Console::log(QStringLiteral("Select Text overlay installed for %1x%2 frame.")
                     .arg(int(geometry->frameSize.width()))
                     .arg(int(geometry->frameSize.height())));
    baseline_.reset();
    if (const platform::FramePtr frame = deps_.deviceObj.latestCapturedFrame())
        baseline_ = deps_.deviceObj.frameFingerprint(*frame, false, fingerprintWidth, fingerprintHeight);
    performRecognition(snapshot->image, *geometry, openingID_, true);
}

void TextSelectionOverlay::performRecognition(const QImage& image, const VideoGeometry& geometry,
                                              std::uint64_t openingID, bool initial)
{
    const std::uint64_t generation = ++generation_;
    if (request_)
        request_->cancel();
    std::weak_ptr<bool> alive = alive_;
    request_ = deps_.deviceObj.recognizeText(image, [this, alive, openingID, generation, geometry,
                                                     initial](std::vector<platform::RecognizedLine> lines) {
        platform::postToMain([this, alive, openingID, generation, geometry, initial, lines = std::move(lines)] {
            if (alive.expired() || openingID_ == 0 || openingID_ != openingID || generation_ != generation)
                return;
            request_.reset();
            auto units = textSelectionUnits(lines, geometry.renderedRect);
            if (!units.empty()) {
                Console::log(QStringLiteral("Select Text OCR generation %1 produced %2 selectable tokens.")
                                 .arg(generation)
                                 .arg(units.size()));
                install(std::move(units), false);
                refreshTimes_.lastRecognitionAt = now();
                if (initial)
                    frameCheck_.write({true, 0});
                return;
            }
            Console::log(initial ? "No selectable text recognized during initial scan."
                                 : "No selectable text recognized during overlay refresh.");
            if (initial) {
                if (deps_.beep)
                    deps_.beep();
                dismiss(true);
            }
        });
    });
}

void TextSelectionOverlay::install(std::vector<TextSelectionUnit> units, bool isLoading)
{
    if (view_) {
        view_->hide();
        view_->deleteLater();
        view_ = nullptr;
    }
    QWidget* view = host();
    if (!view)
        return;
    auto* overlay = new TextSelectionView(std::move(units), isLoading, view);
    overlay->setGeometry(view->rect());
    overlay->onSelectionChange = [this](const std::optional<QString>& text) {
        deps_.deviceObj.setSelectedDisplayText(text);
    };
    overlay->onCopy = [this] { deps_.deviceObj.copySelectedDisplayText(); };
    overlay->onDismiss = [this] {
        // The view goes away in here; leave its event handler first.
        platform::postToMain([this, alive = std::weak_ptr<bool>(alive_)] {
            if (!alive.expired())
                dismiss(true);
        });
    };
    overlay->show();
    overlay->raise();
    overlay->setFocus(Qt::OtherFocusReason);
    view_ = overlay;
}

// --- Watching the picture ---------------------------------------------------------------------

void TextSelectionOverlay::scheduleRefreshCheck(const platform::FramePtr& frame)
{
    if (!frame)
        return;
    const double checkedAt = now();
    const bool due = frameCheck_.with([checkedAt](FrameCheckState& state) {
        if (!textSelectionFrameCheckDue(state.monitoring, state.lastCheck, checkedAt))
            return false;
        state.lastCheck = checkedAt;
        return true;
    });
    if (!due)
        return;
    auto fingerprint = deps_.deviceObj.frameFingerprint(*frame, false, fingerprintWidth, fingerprintHeight);
    if (!fingerprint)
        return;
    platform::postToMain([this, alive = std::weak_ptr<bool>(alive_), fingerprint = std::move(*fingerprint)] {
        if (!alive.expired())
            checkForContentChange(fingerprint);
    });
}

void TextSelectionOverlay::checkForContentChange(const FrameFingerprint& current)
{
    // While words are selected the overlay is never refreshed: the selection would go.
    if (!isActive() || deps_.deviceObj.selectedDisplayText() || request_ || openingID_ == 0)
        return;
    if (!baseline_) {
        baseline_ = current;
        return;
    }
    const double difference = DeviceObj::frameFingerprintDifference(*baseline_, current);
    const double at = now();
    const TextSelectionRefreshStep step = textSelectionRefreshStep(refreshTimes_, difference, at);
    if (step.changeDetected)
        Console::log(QStringLiteral("Select Text content change detected (%1% of sample).")
                         .arg(static_cast<int>(std::trunc(difference * 100))));
    if (step.refresh == TextSelectionRefreshKind::none)
        return;
    const auto snapshot = deps_.deviceObj.currentFrameSnapshot(false, QStringLiteral("text selection refresh"));
    const auto geometry = deps_.captureArea.videoGeometry();
    if (!snapshot || !geometry)
        return; // the due time stays: a later frame check tries again
    refreshTimes_.dueAt.reset();
    baseline_ = current;
    refreshTimes_.lastRecognitionAt = at;
    Console::log(step.refresh == TextSelectionRefreshKind::contentChange
                     ? "Refreshing Select Text overlay after content change."
                     : "Refreshing Select Text overlay for periodic validation.");
    performRecognition(snapshot->image, *geometry, openingID_, false);
}

// --- Closing ----------------------------------------------------------------------------------

void TextSelectionOverlay::viewDidLayout()
{
    if (!placement_)
        return;
    const auto geometry = deps_.captureArea.videoGeometry();
    QWidget* view = host();
    if (!geometry || !view)
        return;
    // The words were placed for one picture placement; any other would misplace them.
    if (*geometry != placement_->video || QRectF(view->rect()) != placement_->viewBounds)
        dismiss(true);
}

void TextSelectionOverlay::dismiss(bool restoreCaptureOverlay)
{
    const bool wasActive = deps_.deviceObj.isTextSelectionActive();
    openingID_ = 0;
    ++generation_;
    if (request_) {
        request_->cancel();
        request_.reset();
    }
    frameCheck_.write({false, 0});
    baseline_.reset();
    refreshTimes_ = {};
    placement_.reset();
    if (view_) {
        view_->hide();
        view_->deleteLater();
        view_ = nullptr;
    }
    deps_.deviceObj.setTextSelectionActive(false);
    deps_.deviceObj.setSelectedDisplayText(std::nullopt);
    if (!wasActive)
        return;
    if (restoreCaptureOverlay && deps_.deviceObj.captureArea())
        deps_.captureArea.showPersistentCropOverlay();
    if (QWidget* view = host())
        view->setFocus(Qt::OtherFocusReason);
}

} // namespace vidmira::display
