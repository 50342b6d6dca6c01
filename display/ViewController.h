#pragma once

#include "capture/DisplayViewController.h"
#include "display/DisplayServices.h"
#include "display/VideoSurface.h"
#include "display/render/VideoRenderer.h"
#include "dongle/forwarding/DongleInputRelease.h"
#include "platform/time/MainTimer.h"
#include "platform/dispatch/Mutex.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <mutex>

namespace vidmira {


// The main window's content: the video surface with the renderer behind it, the idle
// cursor, focus and activation, full screen and the orderly end at termination; the
// text-selection and capture-area tools lie over the video through their controls, and
// the transient messages over its bottom. The window controls and the automation badge
// are laid over the root view as its children too, above the video surface, which stays
// the lowest. The capture controller holds this controller: its frames go straight to
// the renderer.
class OverlayLayers;
class TransientMessageOverlay;

class ViewController final : public QObject, public DisplayViewController {
    Q_OBJECT

public:
    using RendererFactory = std::function<std::unique_ptr<VideoRenderer>(RenderSnapshotSource&, RenderHost&)>;

    struct Dependencies {
        DisplayControllerServices& services;
        DongleInputRelease& dongle;
        TextSelectionControl& textSelection;
        CaptureAreaControl& captureArea;
        CursorControl& cursor;
        // Makes the renderer on the video surface; the default makes a GL context that
        // shares with the window's.
        RendererFactory makeRenderer;
    };

    // The renderer on a GL context that shares with the window's.
    static std::unique_ptr<VideoRenderer> makeDefaultRenderer(RenderSnapshotSource& snapshots, RenderHost& host);

    // Builds the view tree, the renderer and the capture session, in that order.
    explicit ViewController(Dependencies dependencies);
    ~ViewController() override;

    // The root view; its owner (the window) deletes it.
    QWidget* view() const { return root_; }
    VideoSurface* videoSurface() const { return surface_; }
    VideoRenderer* videoRenderer() const { return renderer_.get(); }

    // --- DisplayViewController -------------------------------------------------------
    void displayVideoFrame(const platform::FramePtr& frame, const VideoColorMetadata& colorMetadata) override;
    // Over the bottom of the video, above every other overlay.
    void showTransientMessage(const QString& text, double duration) override;
    void prepareForTermination() override;
    void startCropSelection() override;
    void clearCropSelection() override;

    // --- Window and application handlers --------------------------------------------
    void viewDidAppear();
    void viewDidLayout();
    void viewWillDisappear();
    void windowDidResignKey();
    void appDidResignActive();
    void windowDidBecomeKey();
    void appDidBecomeActive();
    void windowWillChangeFullScreen();
    void windowDidEnterFullScreen();
    void windowDidExitFullScreen();
    void mouseActivity();
    // The input forwarding captured the pointer for the dongle (true) or let it go. While
    // captured the cursor stays hidden and the idle timer does nothing; the release shows
    // it again. The one flag below balances these hides and the idle one.
    void pointerCaptureChanged(bool captured);

    bool isCursorHidden() const { return isCursorHidden_; }
    bool isPointerCaptured() const { return mirakeyMouseCaptured_; }
    bool inactivityTimerActive() const { return inactivityTimer_.isActive(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showCursorAndResetInactivityTimer();
    void hideCursorIfNeeded();
    void releaseInputs();
    void publishWindowMetrics();
    void observeWindow();
    void stopObserving();

    Dependencies deps_;
    QPointer<QWidget> root_;
    QPointer<VideoSurface> surface_;
    QPointer<QWidget> observedWindow_;
    QMetaObject::Connection appStateConnection_;

    // The frame sink: the capture thread reaches the renderer only under this lock, so
    // that no frame is handed over once the renderer is going.
    threading::Mutex frameSinkLock_{"ViewController.frameSinkLock"};
    VideoRenderer* frameSink_ = nullptr;
    std::unique_ptr<VideoRenderer> renderer_;
    std::unique_ptr<OverlayLayers> overlays_;
    QPointer<TransientMessageOverlay> messages_; // a child of the root view

    platform::MainTimer inactivityTimer_;
    bool isCursorHidden_ = false;
    bool mirakeyMouseCaptured_ = false;
    std::uint8_t mirakeyMouseButtons_ = 0;
    double mirakeyWheelAccumulator_ = 0;
    // Losing focus releases once: a window that stops being key usually also takes the
    // application's activation, and the target must see one release, not two.
    bool inputsMayBeHeld_ = true;
    bool wasFullScreen_ = false;
    bool terminated_ = false;
};

} // namespace vidmira
