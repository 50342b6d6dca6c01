#include "display/ViewController.h"

#include "foundation/Console.h"
#include "foundation/Metrics.h"
#include "display/CursorAutoHide.h"
#include "display/OverlayLayers.h"
#include "display/QtRenderContext.h"
#include "display/VideoSurface.h"
#include "display/VideoWindow.h"
#include "display/overlays/TransientMessageOverlay.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace vidmira {

namespace {

QString sizeText(int w, int h)
{
    return QString::number(w) + u'x' + QString::number(h);
}

} // namespace

std::unique_ptr<VideoRenderer> ViewController::makeDefaultRenderer(RenderSnapshotSource& snapshots, RenderHost& host)
{
    auto context = QtRenderContext::create();
    if (!context) {
        Console::log("❌ OpenGL is not supported on this system.");
        return nullptr;
    }
    return VideoRenderer::create(std::move(context), snapshots, host);
}

ViewController::ViewController(Dependencies dependencies)
    : deps_(std::move(dependencies))
{
    if (!deps_.makeRenderer)
        deps_.makeRenderer = makeDefaultRenderer;

    // The root view, at the size the window starts from until it is laid out.
    root_ = new QWidget;
    root_->setObjectName(QStringLiteral("displayRootView"));
    root_->setAttribute(Qt::WA_OpaquePaintEvent);
    root_->setAutoFillBackground(false);
    root_->setGeometry(0, 0, 1920, 1080);
    root_->setMouseTracking(true);
    root_->installEventFilter(this);

    // The video surface fills the root, below every other child.
    surface_ = new VideoSurface(root_);
    surface_->setObjectName(QStringLiteral("videoSurface"));
    surface_->setGeometry(root_->rect());
    surface_->lower();
    surface_->installEventFilter(this);
    messages_ = new TransientMessageOverlay(root_);

    renderer_ = deps_.makeRenderer(deps_.services, *surface_);
    if (renderer_) {
        surface_->setPresenting(true);
        // A view torn down before its controller takes the renderer's host with it.
        surface_->setGoingHandler([this] {
            {
                std::lock_guard guard(frameSinkLock_);
                frameSink_ = nullptr;
            }
            overlays_.reset();
            renderer_->shutdown();
        });
        // The video's window covers the widgets laid over it: the renderer shows them.
        overlays_ = std::make_unique<OverlayLayers>(*root_, *surface_, [renderer = renderer_.get()](auto layers) {
            renderer->setOverlayLayers(std::move(layers));
        });
        if (const QScreen* screen = QGuiApplication::primaryScreen(); screen && screen->refreshRate() > 0)
            renderer_->setDisplayRefreshRate(screen->refreshRate());
        {
            std::lock_guard guard(frameSinkLock_);
            frameSink_ = renderer_.get();
        }
        Console::log("✅ VideoRenderer initialized and video surface added.");
    } else {
        Console::log("❌ Failed to initialize VideoRenderer.");
    }

    deps_.services.setupCaptureSession(false);
    showCursorAndResetInactivityTimer();
}

ViewController::~ViewController()
{
    inactivityTimer_.stop();
    stopObserving();
    overlays_.reset();
    if (root_)
        root_->removeEventFilter(this);
    if (surface_) {
        surface_->removeEventFilter(this);
        surface_->setGoingHandler({});
    }
    // The frame sink goes before the renderer, so no frame reaches a renderer being freed.
    {
        std::lock_guard guard(frameSinkLock_);
        frameSink_ = nullptr;
    }
    if (renderer_) {
        renderer_->shutdown();
        if (renderer_->hostStillInUse() && surface_) {
            // A draw that never ended may still use the surface or its window: both are left,
            // hidden, to the ending process rather than freed under it.
            surface_->keepForEndingProcess();
            surface_ = nullptr;
        }
    }
    renderer_.reset();
    if (isCursorHidden_)
        deps_.cursor.unhide();
}

// --- Frames and messages ------------------------------------------------------------------

void ViewController::displayVideoFrame(const platform::FramePtr& frame, const VideoColorMetadata& colorMetadata)
{
    {
        std::lock_guard guard(frameSinkLock_);
        if (frameSink_)
            frameSink_->display(frame, colorMetadata);
    }
    // Without a renderer the frame still tells an open text selection that the picture moved.
    deps_.textSelection.scheduleRefreshCheck(frame);
}

void ViewController::showTransientMessage(const QString& text, double duration)
{
    if (messages_)
        messages_->showTransientMessage(text, duration);
}

// --- Lifecycle ----------------------------------------------------------------------------

void ViewController::viewDidAppear()
{
    stopObserving();
    observeWindow();
    if (root_ && root_->window())
        root_->setFocus(Qt::OtherFocusReason);
    publishWindowMetrics();
}

void ViewController::observeWindow()
{
    QWidget* window = root_ ? root_->window() : nullptr;
    if (window && window != root_) {
        observedWindow_ = window;
        window->installEventFilter(this);
        wasFullScreen_ = window->isFullScreen();
        if (QWindow* handle = window->windowHandle()) {
            connect(handle, &QWindow::screenChanged, this, [this](QScreen* screen) {
                if (!screen)
                    return;
                Console::log("🖥️ Screen changed — recreating display link");
                Console::log("🔄 Recreating QScreen refresh probe with updated screen info");
                if (renderer_ && screen->refreshRate() > 0)
                    renderer_->setDisplayRefreshRate(screen->refreshRate());
            });
            if (renderer_ && handle->screen() && handle->screen()->refreshRate() > 0)
                renderer_->setDisplayRefreshRate(handle->screen()->refreshRate());
        }
    }
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        appStateConnection_ =
            connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive)
                    appDidBecomeActive();
                else
                    appDidResignActive();
            });
    }
}

void ViewController::stopObserving()
{
    if (observedWindow_) {
        observedWindow_->removeEventFilter(this);
        if (QWindow* handle = observedWindow_->windowHandle())
            disconnect(handle, &QWindow::screenChanged, this, nullptr);
    }
    observedWindow_ = nullptr;
    if (appStateConnection_)
        disconnect(appStateConnection_);
    appStateConnection_ = {};
}

void ViewController::viewDidLayout()
{
    if (!root_)
        return;
    if (surface_)
        surface_->setGeometry(root_->rect());
    // The outline follows the picture; words placed for another placement would be wrong.
    deps_.captureArea.viewDidLayout();
    deps_.textSelection.viewDidLayout();
    publishWindowMetrics();
    // The log overlay is drawn anew at the new size.
    Console::markDirty();
}

void ViewController::viewWillDisappear()
{
    releaseInputs();
    showCursorAndResetInactivityTimer();
    stopObserving();
}

void ViewController::publishWindowMetrics()
{
    if (root_ && root_->window() && root_->window() != root_) {
        const QSize size = root_->window()->size();
        Metrics::set(QStringLiteral("🪟"), QStringLiteral("Window Size (pts)"), sizeText(size.width(), size.height()),
                     false);
    }
    if (surface_) {
        const QSize drawable = surface_->drawableSize();
        Metrics::set(QStringLiteral("🪟"), QStringLiteral("Window Size - Drawable (px)"),
                     sizeText(drawable.width(), drawable.height()), false);
    }
}

void ViewController::prepareForTermination()
{
    if (terminated_)
        return;
    terminated_ = true;
    inactivityTimer_.stop();
    deps_.textSelection.dismiss(false);
    mirakeyMouseCaptured_ = false;
    mirakeyMouseButtons_ = 0;
    mirakeyWheelAccumulator_ = 0;
    deps_.dongle.releaseAllInputs();
    stopObserving();
    // Capture runs until the engine stops its session later in termination: from here on its
    // frames reach no renderer.
    {
        std::lock_guard guard(frameSinkLock_);
        frameSink_ = nullptr;
    }
    if (renderer_)
        renderer_->shutdown();
}

void ViewController::startCropSelection()
{
    deps_.captureArea.startCropSelection();
}

void ViewController::clearCropSelection()
{
    deps_.captureArea.clearCropSelection();
}

// --- Focus, activation and full screen ------------------------------------------------------

void ViewController::releaseInputs()
{
    mirakeyMouseButtons_ = 0;
    mirakeyWheelAccumulator_ = 0;
    if (!inputsMayBeHeld_)
        return;
    inputsMayBeHeld_ = false;
    deps_.dongle.releaseAllInputs();
}

void ViewController::windowDidResignKey()
{
    deps_.textSelection.dismiss(true);
    releaseInputs();
    showCursorAndResetInactivityTimer();
}

void ViewController::appDidResignActive()
{
    windowDidResignKey();
}

void ViewController::windowDidBecomeKey()
{
    inputsMayBeHeld_ = true;
    showCursorAndResetInactivityTimer();
    Console::log("Window became key, resetting mouse inactivity logic.");
}

void ViewController::appDidBecomeActive()
{
    inputsMayBeHeld_ = true;
    showCursorAndResetInactivityTimer();
    Console::log("App became active, resetting mouse inactivity logic.");
}

void ViewController::windowWillChangeFullScreen()
{
    deps_.textSelection.dismiss(true);
}

void ViewController::windowDidEnterFullScreen()
{
    if (renderer_)
        renderer_->redrawCurrentFrame();
}

void ViewController::windowDidExitFullScreen()
{
    if (renderer_)
        renderer_->redrawCurrentFrame();
    deps_.services.applyWindowFormatConstraints();
}

// --- Cursor auto-hide ---------------------------------------------------------------------

void ViewController::mouseActivity()
{
    showCursorAndResetInactivityTimer();
}

void ViewController::pointerCaptureChanged(bool captured)
{
    mirakeyMouseCaptured_ = captured;
    if (captured) {
        inactivityTimer_.stop();
        if (!isCursorHidden_) {
            deps_.cursor.hide();
            isCursorHidden_ = true;
        }
        return;
    }
    if (isCursorHidden_) {
        deps_.cursor.unhide();
        isCursorHidden_ = false;
    }
}

void ViewController::showCursorAndResetInactivityTimer()
{
    if (mirakeyMouseCaptured_ || terminated_)
        return;
    inactivityTimer_.stop();
    if (isCursorHidden_) {
        deps_.cursor.unhide();
        isCursorHidden_ = false;
        Console::log("Cursor unhidden on timer reset.");
    }
    inactivityTimer_.start(cursorInactivitySeconds, false, [this] { hideCursorIfNeeded(); });
}

void ViewController::hideCursorIfNeeded()
{
    inactivityTimer_.stop();
    if (!root_ || mirakeyMouseCaptured_)
        return;
    const CursorHideConditions conditions{
        .applicationActive = deps_.cursor.applicationActive(),
        .windowIsKey = deps_.cursor.isKeyWindow(*root_),
        .crosshairShown = deps_.cursor.crosshairShown(*root_),
        .textSelectionActive = deps_.textSelection.isActive(),
        .pointerInsideView = deps_.cursor.pointerInside(*root_),
    };
    if (!cursorMayHide(conditions))
        return;
    if (!isCursorHidden_) {
        deps_.cursor.hide();
        isCursorHidden_ = true;
    }
    Console::log("🖱️ Cursor hidden due to inactivity.");
}

bool ViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == observedWindow_.data()) {
        switch (event->type()) {
        case QEvent::WindowActivate:
            windowDidBecomeKey();
            break;
        case QEvent::WindowDeactivate:
            windowDidResignKey();
            break;
        case QEvent::WindowStateChange: {
            const bool fullScreen = observedWindow_->isFullScreen();
            if (fullScreen != wasFullScreen_) {
                windowWillChangeFullScreen();
                wasFullScreen_ = fullScreen;
                fullScreen ? windowDidEnterFullScreen() : windowDidExitFullScreen();
            }
            break;
        }
        default:
            break;
        }
        return false;
    }
    switch (event->type()) {
    case QEvent::Show:
        if (watched == root_.data())
            viewDidAppear();
        break;
    case QEvent::Hide:
        if (watched == root_.data())
            viewWillDisappear();
        break;
    case QEvent::Resize:
        if (watched == root_.data())
            viewDidLayout();
        break;
    case QEvent::MouseMove:
    case QEvent::Enter:
    case QEvent::Leave:
        showCursorAndResetInactivityTimer();
        break;
    default:
        break;
    }
    return false;
}

} // namespace vidmira
