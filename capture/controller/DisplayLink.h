#pragma once

#include "capture/DisplayViewController.h"
#include "platform/dispatch/ThreadingChecks.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace vidmira::controller {

// The controller's way to the display: the registered view controller (read by the frame
// path on the video-output queue), the lookup of the visible display window and the beep.
class DisplayLink {
public:
    // Main thread. True when the view controller was taken (not already held, not refused).
    bool setViewController(const std::shared_ptr<DisplayViewController>& viewController);
    // Any thread.
    std::shared_ptr<DisplayViewController> viewController() const { return viewController_.read().lock(); }
    void presentDisplayMessage(const QString& text);
    void setDisplayWindowLookup(std::function<std::shared_ptr<DisplayViewController>()> lookup);
    void setBeepHandler(std::function<void()> beep);

private:
    threading::Guarded<std::weak_ptr<DisplayViewController>> viewController_;
    // Main thread only.
    std::function<std::shared_ptr<DisplayViewController>()> displayWindowLookup_;
    std::function<void()> beep_;
    // A message posted to the main thread reaches the part only while this lives.
    QObject lifetime_;
};

} // namespace vidmira::controller
