#pragma once

#include "display/DisplayServices.h"
#include "display/selection/CropGeometry.h"
#include "display/selection/CropSelectionView.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace vidmira {
class DeviceObj;
}

namespace vidmira::display {

// "Set Capture Area" and "Clear Capture Area": an interactive rectangle over the video
// whose release sets the capture area in frame pixels, and the outline that marks the
// area afterwards (the rest dimmed), still adjustable, dragging the window from outside
// it. Also where the picture is drawn, for both selection tools. Main thread.
class CaptureAreaSelection final : public CaptureAreaControl {
public:
    struct Dependencies {
        DeviceObj& deviceObj;
        // The view controller's root view and the video surface in it (either may be gone).
        std::function<QWidget*()> host;
        std::function<QWidget*()> videoView;
        // Shows the cursor and restarts its idle timer.
        std::function<void()> resetIdleCursor;
        // While a dongle is ready, clicks on the outline go to the target.
        std::function<bool()> dongleReady;
        // Moves the window with the pointer, from a press on the outline outside its rectangle.
        std::function<void(QMouseEvent*)> dragWindow;
    };

    // The tool of the main window; absent without one.
    static CaptureAreaSelection* mainWindowTool();

    // The desktop's window move, started from a press in view.
    static void startWindowDrag(QWidget& view);

    explicit CaptureAreaSelection(Dependencies dependencies);
    ~CaptureAreaSelection() override;

    void startCropSelection() override;
    void clearCropSelection() override;
    void viewDidLayout() override;

    void showPersistentCropOverlay();
    // Removes every capture-area view, ending an interactive selection still running.
    void hidePersistentCropOverlay();
    // The dongle became ready or stopped being so.
    void dongleReadinessChanged();

    std::optional<VideoGeometry> videoGeometry() const;
    std::optional<QRectF> captureArea(const QRectF& viewRect) const;
    std::optional<QRectF> viewRect(const QRectF& area) const;

    bool isSelectingCrop() const { return isSelectingCrop_; }
    CropSelectionView* cropOverlayView() const { return cropOverlayView_; }
    CropSelectionView* persistentCropOverlayView() const { return persistentCropOverlayView_; }

private:
    QWidget* host() const;
    CropSelectionView* makeView(QWidget* host);
    void selectionCompleted(const std::optional<QRectF>& rect, CropSelectionView* view);
    void adjustmentCompleted(const std::optional<QRectF>& rect);

    Dependencies deps_;
    bool isSelectingCrop_ = false;
    QPointer<CropSelectionView> cropOverlayView_;
    QPointer<CropSelectionView> persistentCropOverlayView_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vidmira::display
