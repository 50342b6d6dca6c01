#pragma once

#include <libudev.h>

#include <memory>

namespace vidmira::platform::v4l2 {

// Gives a libudev object its reference back on every way out.
struct UdevUnref {
    void operator()(udev* object) const { udev_unref(object); }
    void operator()(udev_monitor* object) const { udev_monitor_unref(object); }
    void operator()(udev_enumerate* object) const { udev_enumerate_unref(object); }
    void operator()(udev_device* object) const { udev_device_unref(object); }
};

template <typename Object>
using UdevHandle = std::unique_ptr<Object, UdevUnref>;

} // namespace vidmira::platform::v4l2
