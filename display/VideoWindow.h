#pragma once

#include "display/render/RenderInterfaces.h"
#include "platform/dispatch/Mutex.h"

#include <QWindow>

#include <atomic>
#include <functional>
#include <mutex>

namespace vidmira {

// The video's native window, laid over the video surface's place in the main window. The
// render thread draws each picture straight into it and swaps it there, so the main thread
// neither composes the picture nor waits for the GPU. It takes no input: the pointer's
// events go to the main window beneath, where the widgets get them as before.
class VideoWindow final : public QWindow, public RenderWindow {
public:
    // exposed: main thread, each time the window has come on screen or was uncovered; what
    // it showed is then lost until it is drawn again.
    explicit VideoWindow(std::function<void()> exposed);
    ~VideoWindow() override;

    // Any thread: on screen and able to show a picture.
    bool canShowPicture() const { return exposed_.load(); }
    // Pictures shown since creation.
    int picturesShown() const { return shown_.load(); }

    // Main thread: a draw that never ended may still have the context on this window; it
    // stays, hidden and out of the main window, to the end of the process.
    void keepForEndingProcess();

    bool beginPicture(RenderContext& context) override;
    void endPicture(RenderContext& context) override;

protected:
    void exposeEvent(QExposeEvent* event) override;
    bool event(QEvent* event) override;

private:
    std::function<void()> exposedHandler_;
    // Held from beginPicture to endPicture: the native window is not destroyed under a
    // picture being drawn into it.
    // Held by the render thread for a whole picture, which it draws through its host link.
    threading::Mutex pictureLock_{"VideoWindow.pictureLock", "HostLink.lock"};
    bool surfaceReady_ = false; // under pictureLock_
    bool surfaceNew_ = false; // under pictureLock_
    std::atomic<bool> exposed_{false};
    std::atomic<int> shown_{0};
};

} // namespace vidmira
