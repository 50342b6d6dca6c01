#pragma once

#include "display/render/RenderInterfaces.h"
#include "platform/dispatch/Mutex.h"

#include <QPointer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace vidmira {

class VideoWindow;

// The video's place among the main window's widgets. While a renderer presents, a native
// window of the surface's own (VideoWindow) lies over it and the render thread shows the
// pictures there; the widget takes the input that passes through that window, as the
// video always did. It never draws on a timer of its own: an expose of its window has the
// renderer show the last picture again. Without a renderer it shows black.
class VideoSurface final : public QWidget, public RenderHost {
    Q_OBJECT

public:
    explicit VideoSurface(QWidget* parent = nullptr);
    ~VideoSurface() override;

    // Main thread: a renderer shows its pictures on this surface (true), or none does.
    void setPresenting(bool presenting);
    // Main thread: what to call first when the surface goes (the renderer then stops
    // using it); an empty function clears it.
    void setGoingHandler(std::function<void()> going);

    QSize drawableSize() const override;
    void drawablePublished() override;
    bool canTakePicture() const override;
    void setPictureTakenHandler(std::function<void()> handler) override;
    RenderWindow* renderWindow() override;

    // Main thread, when a renderer that gave up at shutdown may still use the surface: it
    // leaves the view tree, hidden, and is never freed.
    void keepForEndingProcess();

    // Pictures shown since creation (for tests).
    int presentedCount() const;
    // The native window the pictures are shown in (for tests).
    VideoWindow* videoWindow() const;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void storeDrawableSize();
    // Puts the native window over this widget in the main window, shown while both are.
    void placeWindow();
    void windowExposed();

    // Both are taken by the render thread through its host link, also while a picture is open.
    mutable threading::Mutex sizeLock_{"VideoSurface.sizeLock", "HostLink.lock VideoWindow.pictureLock"};
    QSize drawableSize_;
    std::unique_ptr<VideoWindow> window_;
    QPointer<QWindow> topLevel_;
    QPointer<QWidget> watchedParent_;
    bool presenting_ = false;
    // The main window is on screen: its native child shows nothing while it is not.
    std::atomic<bool> topLevelExposed_{false};
    threading::Mutex handlerLock_{"VideoSurface.handlerLock", "HostLink.lock VideoWindow.pictureLock"};
    std::function<void()> pictureTaken_;
    std::function<void()> going_;
};

} // namespace vidmira
