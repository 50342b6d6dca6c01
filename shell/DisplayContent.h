#pragma once

#include "capture/DisplayViewController.h"

#include <QWidget>

#include <memory>

namespace vidmira {

class AlwaysKeyWindow;
class DeviceObj;

// The main window's content: the view that fills it and the view controller behind it,
// which the capture controller feeds with frames.
struct DisplayContent {
    QWidget* view = nullptr; // parented to the window by AlwaysKeyWindow::setContent
    std::shared_ptr<DisplayViewController> controller;
};

// The one place that makes the main window's content.
DisplayContent makeDisplayContent(AlwaysKeyWindow& window, DeviceObj& deviceObj);

} // namespace vidmira
