#pragma once

#include "frames/FrameFingerprint.h"
#include "display/DisplayServices.h"
#include "display/selection/CropGeometry.h"
#include "display/selection/TextSelectionRefresh.h"
#include "display/selection/TextSelectionView.h"
#include "platform/dispatch/ThreadingChecks.h"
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

class CaptureAreaSelection;

// "Select Text": recognises the current frame and lays its words over the video as a
// selectable text view, publishing the selection to the capture controller. While nothing
// is selected the picture is watched and its words recognised again when it changes, and
// every 5 s. Each opening has its own number and each recognition run a generation, so a
// late result of an earlier opening or a superseded run is never shown. Main thread, but
// for the frame check of the capture path.
class TextSelectionOverlay final : public TextSelectionControl {
public:
    struct Dependencies {
        DeviceObj& deviceObj;
        // The view the overlay covers (the view controller's root view).
        std::function<QWidget*()> host;
        // The system's warning sound.
        std::function<void()> beep;
        // Where the picture is drawn; its outline is hidden while the overlay is up.
        CaptureAreaSelection& captureArea;
        // Lets go of the pointer capture and everything held on the target, then shows
        // the cursor and restarts its idle timer.
        std::function<void()> releaseInputs;
    };

    explicit TextSelectionOverlay(Dependencies dependencies);
    ~TextSelectionOverlay() override;

    bool isActive() const override;
    void dismiss(bool restoreCaptureOverlay) override;
    void scheduleRefreshCheck(const platform::FramePtr& frame) override;
    void viewDidLayout() override;
    void start();
    void toggle();
    TextSelectionView* view() const { return view_; }

    // The overlay of the main window, for the menu command; absent without one.
    static TextSelectionOverlay* mainWindowOverlay();

    // The main side of the frame check: a fingerprint of the newest frame.
    void checkForContentChange(const FrameFingerprint& current);

private:
    struct Placement {
        VideoGeometry video;
        QRectF viewBounds;
    };

    void performRecognition(const QImage& image, const VideoGeometry& geometry, std::uint64_t openingID, bool initial);
    void install(std::vector<TextSelectionUnit> units, bool isLoading);
    QWidget* host() const;

    Dependencies deps_;
    QPointer<TextSelectionView> view_;
    std::uint64_t openingID_ = 0; // 0: closed
    std::uint64_t lastOpeningID_ = 0;
    std::uint64_t generation_ = 0;
    platform::RecognitionRequestPtr request_;
    std::optional<Placement> placement_;
    std::optional<FrameFingerprint> baseline_;
    TextSelectionRefreshTimes refreshTimes_;

    // What the capture path reads: whether it may look at frames, and when it last did
    // (0: never).
    struct FrameCheckState {
        bool monitoring = false;
        double lastCheck = 0;
    };
    threading::Guarded<FrameCheckState> frameCheck_;

    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vidmira::display
