#include "display/selection/CaptureAreaSelection.h"

#include "foundation/Console.h"
#include "capture/DeviceObj.h"
#include "frames/CaptureAreaText.h"
#include "platform/dispatch/MainThread.h"

#include <QMouseEvent>
#include <QWindow>

namespace vidmira::display {

namespace {

// Lays view directly above the video surface among host's children, below the window
// controls and the other overlays; topmost when there is no surface.
void placeAboveVideo(QWidget& view, QWidget* host, QWidget* surface)
{
    view.raise();
    if (!surface || surface->parentWidget() != host)
        return;
    const QObjectList& children = host->children();
    const qsizetype at = children.indexOf(surface);
    for (qsizetype i = at + 1; i < children.size(); ++i) {
        auto* above = qobject_cast<QWidget*>(children[i]);
        if (above && above != &view) {
            view.stackUnder(above);
            return;
        }
    }
}

CaptureAreaSelection*& registered()
{
    static CaptureAreaSelection* tool = nullptr;
    return tool;
}

void removeFromDisplay(QWidget* view)
{
    if (!view)
        return;
    view->hide();
    // Possibly from inside the view's own event handler.
    view->deleteLater();
}

} // namespace

void CaptureAreaSelection::startWindowDrag(QWidget& view)
{
    if (QWindow* window = view.window()->windowHandle())
        window->startSystemMove();
}

CaptureAreaSelection::CaptureAreaSelection(Dependencies dependencies)
    : deps_(std::move(dependencies))
{
    registered() = this;
}

CaptureAreaSelection* CaptureAreaSelection::mainWindowTool() { return registered(); }

CaptureAreaSelection::~CaptureAreaSelection()
{
    if (registered() == this)
        registered() = nullptr;
    // The views go with the view they lie on (the host may be gone already); their
    // callbacks hold this tool weakly and do nothing from now on.
}

QWidget* CaptureAreaSelection::host() const
{
    return deps_.host ? deps_.host() : nullptr;
}

// --- Geometry ---------------------------------------------------------------------------------

std::optional<VideoGeometry> CaptureAreaSelection::videoGeometry() const
{
    QWidget* view = host();
    const platform::FramePtr frame = deps_.deviceObj.latestCapturedFrame();
    if (!view || !frame || frame->width() <= 0 || frame->height() <= 0)
        return std::nullopt;
    QRectF container(0, 0, view->width(), view->height());
    if (QWidget* surface = deps_.videoView ? deps_.videoView() : nullptr; surface && surface->parentWidget() == view) {
        container = flippedRect(QRectF(surface->geometry()), view->height());
    }
    const QSizeF frameSize(frame->width(), frame->height());
    const auto rendered = renderedVideoRect(frameSize, container);
    if (!rendered)
        return std::nullopt;
    return VideoGeometry{frameSize, *rendered};
}

std::optional<QRectF> CaptureAreaSelection::captureArea(const QRectF& viewRect) const
{
    const auto geometry = videoGeometry();
    if (!geometry)
        return std::nullopt;
    return captureAreaFromViewRect(viewRect, geometry->frameSize, geometry->renderedRect);
}

std::optional<QRectF> CaptureAreaSelection::viewRect(const QRectF& area) const
{
    const auto geometry = videoGeometry();
    if (!geometry)
        return std::nullopt;
    return viewRectFromCaptureArea(area, geometry->frameSize, geometry->renderedRect);
}

// --- The interactive selection --------------------------------------------------------------

CropSelectionView* CaptureAreaSelection::makeView(QWidget* view)
{
    auto* crop = new CropSelectionView(view);
    crop->setGeometry(view->rect());
    crop->onMouseMoved = [this, alive = std::weak_ptr<bool>(alive_)] {
        if (!alive.expired())
            deps_.deviceObj.setShowDetailedVideoFormats(false);
    };
    placeAboveVideo(*crop, view, deps_.videoView ? deps_.videoView() : nullptr);
    crop->show();
    return crop;
}

void CaptureAreaSelection::startCropSelection()
{
    hidePersistentCropOverlay();
    QWidget* view = host();
    if (!view || !videoGeometry()) {
        Console::log("No video frame available for crop selection.");
        return;
    }
    Console::log("🖱 Starting crop selection - changing cursor to crosshair.");
    if (deps_.resetIdleCursor)
        deps_.resetIdleCursor();
    isSelectingCrop_ = true;
    CropSelectionView* crop = makeView(view);
    crop->setCursor(Qt::CrossCursor);
    crop->onSelectionComplete = [this, alive = std::weak_ptr<bool>(alive_),
                                 guard = QPointer<CropSelectionView>(crop)](const std::optional<QRectF>& rect) {
        if (!alive.expired())
            selectionCompleted(rect, guard);
    };
    cropOverlayView_ = crop;
}

void CaptureAreaSelection::selectionCompleted(const std::optional<QRectF>& rect, CropSelectionView* view)
{
    if (!isSelectionLargeEnough(rect)) {
        Console::log("Selection too small or invalid.");
    } else if (const auto area = captureArea(*rect); !area) {
        Console::log("Selection does not overlap the rendered video.");
    } else {
        Console::log(QStringLiteral("✅ Adjusted capture area for video resolution: ") + captureAreaText(*area));
        if (view)
            view->setCursor(Qt::ArrowCursor);
        deps_.deviceObj.setCaptureArea(*area);
        platform::postToMain([this, alive = std::weak_ptr<bool>(alive_)] {
            if (!alive.expired())
                showPersistentCropOverlay();
        });
        removeFromDisplay(view);
    }
    // A rejected rectangle stays on the picture: adjusting it and releasing again retries.
    isSelectingCrop_ = false;
    cropOverlayView_ = nullptr;
}

// --- The outline of the capture area --------------------------------------------------------

void CaptureAreaSelection::showPersistentCropOverlay()
{
    const auto& area = deps_.deviceObj.captureArea();
    const auto rect = area ? viewRect(*area) : std::nullopt;
    QWidget* view = host();
    if (!rect || !view) {
        hidePersistentCropOverlay();
        return;
    }
    if (persistentCropOverlayView_) {
        persistentCropOverlayView_->setSelectionRect(*rect);
        return;
    }
    CropSelectionView* crop = makeView(view);
    crop->setSelectionRect(*rect);
    // The outline shapes the pointer as it hovers; the interactive view keeps its
    // crosshair while the rectangle is drawn.
    crop->setMouseTracking(true);
    crop->onSelectionComplete = [this, alive = std::weak_ptr<bool>(alive_)](const std::optional<QRectF>& adjusted) {
        if (!alive.expired())
            adjustmentCompleted(adjusted);
    };
    crop->onForwardedMouseDown = [this, alive = std::weak_ptr<bool>(alive_)](QMouseEvent* event) {
        if (!alive.expired() && deps_.dragWindow)
            deps_.dragWindow(event);
    };
    persistentCropOverlayView_ = crop;
    dongleReadinessChanged();
}

void CaptureAreaSelection::adjustmentCompleted(const std::optional<QRectF>& rect)
{
    // No size rule here; a rectangle that does not convert leaves the area as it was and
    // the outline as the user left it.
    const auto area = rect ? captureArea(*rect) : std::nullopt;
    if (!area)
        return;
    deps_.deviceObj.setCaptureArea(*area);
    Console::log(QStringLiteral("✅ Persistent overlay updated capture area: ") + captureAreaText(*area));
}

void CaptureAreaSelection::hidePersistentCropOverlay()
{
    if (QWidget* view = host()) {
        for (auto* crop : view->findChildren<CropSelectionView*>(Qt::FindDirectChildrenOnly))
            removeFromDisplay(crop);
    }
    persistentCropOverlayView_ = nullptr;
    // The interactive view went with the sweep: its selection ends with it, so no later
    // release sets an area from a view that is no longer shown.
    isSelectingCrop_ = false;
    cropOverlayView_ = nullptr;
}

void CaptureAreaSelection::clearCropSelection()
{
    deps_.deviceObj.clearCaptureArea();
    hidePersistentCropOverlay();
    Console::log("Capture area cleared.");
}

void CaptureAreaSelection::viewDidLayout()
{
    QWidget* view = host();
    if (!view)
        return;
    // An interactive view (one kept after a rejected rectangle too) covers the view as it
    // grows; its rectangle keeps its distance from the bottom left.
    for (auto* crop : view->findChildren<CropSelectionView*>(Qt::FindDirectChildrenOnly)) {
        if (crop != persistentCropOverlayView_ && !crop->isHidden())
            crop->setGeometry(view->rect());
    }
    if (persistentCropOverlayView_) {
        hidePersistentCropOverlay();
        showPersistentCropOverlay();
    }
}

void CaptureAreaSelection::dongleReadinessChanged()
{
    if (!persistentCropOverlayView_)
        return;
    // Transparent, the outline lets clicks reach the video, whose forwarding sends them on.
    const bool ready = deps_.dongleReady && deps_.dongleReady();
    persistentCropOverlayView_->setAttribute(Qt::WA_TransparentForMouseEvents, ready);
}

} // namespace vidmira::display
