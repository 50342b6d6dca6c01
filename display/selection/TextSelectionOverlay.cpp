#include "display/selection/TextSelectionOverlay.h"

#include "app/Console.h"
#include "capture/DeviceObj.h"
#include "display/selection/CropGeometry.h"
#include "platform/dispatch/MainThread.h"

namespace vidmira::display {

namespace {

TextSelectionOverlay*& registered()
{
    static TextSelectionOverlay* overlay = nullptr;
    return overlay;
}

} // namespace

TextSelectionOverlay::TextSelectionOverlay(DeviceObj& deviceObj, std::function<QWidget*()> host,
                                           std::function<void()> beep)
    : deviceObj_(deviceObj)
    , host_(std::move(host))
    , beep_(std::move(beep))
{
    registered() = this;
}

TextSelectionOverlay::~TextSelectionOverlay()
{
    if (registered() == this)
        registered() = nullptr;
    if (request_)
        request_->cancel();
}

TextSelectionOverlay* TextSelectionOverlay::mainWindowOverlay() { return registered(); }

bool TextSelectionOverlay::isActive() const { return deviceObj_.isTextSelectionActive(); }

void TextSelectionOverlay::toggle()
{
    if (isActive())
        dismiss(true);
    else
        start();
}

std::optional<TextSelectionOverlay::VideoGeometry> TextSelectionOverlay::videoGeometry() const
{
    const auto frame = deviceObj_.latestCapturedFrame();
    QWidget* host = host_ ? host_() : nullptr;
    if (!frame || !host || frame->width() <= 0 || frame->height() <= 0)
        return std::nullopt;
    const QSizeF frameSize(frame->width(), frame->height());
    const auto rendered = renderedVideoRect(frameSize, QRectF(0, 0, host->width(), host->height()));
    if (!rendered)
        return std::nullopt;
    return VideoGeometry{frameSize, *rendered};
}

void TextSelectionOverlay::start()
{
    dismiss(false);
    QWidget* host = host_ ? host_() : nullptr;
    if (!host || !host->window()->isVisible()) {
        Console::log("Select Text ignored because this ViewController does not own the visible display window.");
        if (beep_)
            beep_();
        return;
    }
    if (!deviceObj_.ensureTextRecognitionReady()) {
        Console::log("Select Text deferred: text recognition is still warming up.");
        return;
    }
    const auto snapshot = deviceObj_.currentFrameSnapshot(false, QStringLiteral("interactive text selection"));
    const auto geometry = videoGeometry();
    if (!snapshot || !geometry) {
        if (beep_)
            beep_();
        return;
    }
    openingID_ = ++lastOpeningID_;
    deviceObj_.setTextSelectionActive(true);
    deviceObj_.setSelectedDisplayText(std::nullopt);
    install({}, true);
    Console::log(QStringLiteral("Select Text overlay installed for %1x%2 frame.")
                     .arg(int(geometry->frameSize.width()))
                     .arg(int(geometry->frameSize.height())));
    performRecognition(snapshot->image, *geometry, openingID_, true);
}

void TextSelectionOverlay::performRecognition(const QImage& image, const VideoGeometry& geometry,
                                              std::uint64_t openingID, bool initial)
{
    const std::uint64_t generation = ++generation_;
    if (request_)
        request_->cancel();
    std::weak_ptr<bool> alive = alive_;
    request_ = deviceObj_.recognizeText(image, [this, alive, openingID, generation, geometry,
                                                initial](std::vector<platform::RecognizedLine> lines) {
        platform::postToMain([this, alive, openingID, generation, geometry, initial, lines = std::move(lines)] {
            if (alive.expired() || openingID_ != openingID || generation_ != generation)
                return;
            request_.reset();
            auto units = textSelectionUnits(lines, geometry.renderedRect);
            if (!units.empty()) {
                Console::log(QStringLiteral("Select Text OCR generation %1 produced %2 selectable tokens.")
                                 .arg(generation)
                                 .arg(units.size()));
                install(std::move(units), false);
                return;
            }
            Console::log(initial ? "No selectable text recognized during initial scan."
                                 : "No selectable text recognized during overlay refresh.");
            if (initial) {
                if (beep_)
                    beep_();
                dismiss(true);
            }
        });
    });
}

void TextSelectionOverlay::install(std::vector<TextSelectionUnit> units, bool isLoading)
{
    if (view_)
        view_->deleteLater();
    QWidget* host = host_ ? host_() : nullptr;
    if (!host)
        return;
    auto* view = new TextSelectionView(std::move(units), isLoading, host);
    view->setGeometry(host->rect());
    view->onSelectionChange = [this](const std::optional<QString>& text) { deviceObj_.setSelectedDisplayText(text); };
    view->onCopy = [this] { deviceObj_.copySelectedDisplayText(); };
    view->onDismiss = [this] {
        // The view goes away in here; leave its event handler first.
        platform::postToMain([this, alive = std::weak_ptr<bool>(alive_)] {
            if (!alive.expired())
                dismiss(true);
        });
    };
    view->show();
    view->raise();
    view->setFocus(Qt::OtherFocusReason);
    view_ = view;
}

void TextSelectionOverlay::dismiss(bool restoreCaptureOverlay)
{
    (void)restoreCaptureOverlay; // the capture-area outline is not laid over the video yet
    const bool wasActive = deviceObj_.isTextSelectionActive();
    openingID_ = 0;
    ++generation_;
    if (request_) {
        request_->cancel();
        request_.reset();
    }
    if (view_) {
        view_->hide();
        view_->deleteLater();
        view_ = nullptr;
    }
    deviceObj_.setTextSelectionActive(false);
    deviceObj_.setSelectedDisplayText(std::nullopt);
    if (!wasActive)
        return;
    if (QWidget* host = host_ ? host_() : nullptr)
        host->setFocus(Qt::OtherFocusReason);
}

} // namespace vidmira::display
