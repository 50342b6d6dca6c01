#pragma once

#include "display/DisplayServices.h"
#include "display/selection/TextSelectionView.h"
#include "platform/recognition/TextRecognizer.h"

#include <QPointer>
#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <functional>
#include <optional>

namespace vidmira {
class DeviceObj;
}

namespace vidmira::display {

// "Select Text": recognises the current frame and lays its words over the video as a
// selectable text view, publishing the selection to the capture controller. Each opening
// has its own number and each recognition run a generation, so a late result of an
// earlier opening or a superseded run is never shown. Main thread.
class TextSelectionOverlay final : public TextSelectionControl {
public:
    // host: the view the overlay covers (the view controller's root view). beep: the
    // system's warning sound.
    TextSelectionOverlay(DeviceObj& deviceObj, std::function<QWidget*()> host, std::function<void()> beep);
    ~TextSelectionOverlay() override;

    bool isActive() const override;
    void dismiss(bool restoreCaptureOverlay) override;
    void start();
    void toggle();
    TextSelectionView* view() const { return view_; }

    // The overlay of the main window, for the menu command; absent without one.
    static TextSelectionOverlay* mainWindowOverlay();

    struct VideoGeometry {
        QSizeF frameSize;
        QRectF renderedRect; // view coordinates, y up
    };
    std::optional<VideoGeometry> videoGeometry() const;

private:
    void performRecognition(const QImage& image, const VideoGeometry& geometry, std::uint64_t openingID, bool initial);
    void install(std::vector<TextSelectionUnit> units, bool isLoading);

    DeviceObj& deviceObj_;
    std::function<QWidget*()> host_;
    std::function<void()> beep_;
    QPointer<TextSelectionView> view_;
    std::uint64_t openingID_ = 0; // 0: closed
    std::uint64_t lastOpeningID_ = 0;
    std::uint64_t generation_ = 0;
    platform::RecognitionRequestPtr request_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vidmira::display
