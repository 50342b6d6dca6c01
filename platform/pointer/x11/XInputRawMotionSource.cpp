#include "platform/pointer/x11/XInputRawMotionSource.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <cerrno>
#include <map>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace vidmira::platform {
namespace {

Display* asDisplay(void* display)
{
    return static_cast<Display*>(display);
}

// Whether the device's first two axes report motion rather than positions.
bool isRelativeDevice(Display* display, int deviceId)
{
    int count = 0;
    XIDeviceInfo* info = XIQueryDevice(display, deviceId, &count);
    if (!info)
        return false;
    bool relative = false;
    for (int i = 0; i < info->num_classes; ++i) {
        if (info->classes[i]->type != XIValuatorClass)
            continue;
        const auto* valuator = reinterpret_cast<const XIValuatorClassInfo*>(info->classes[i]);
        if (valuator->number == 0 || valuator->number == 1)
            relative = valuator->mode == XIModeRelative;
    }
    XIFreeDeviceInfo(info);
    return relative;
}

} // namespace

XInputRawMotionSource::~XInputRawMotionSource()
{
    stop();
}

bool XInputRawMotionSource::start(Handler handler)
{
    if (reader_.joinable())
        return true;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    int event = 0;
    int error = 0;
    // From 2.1 on, raw events arrive while a pointer grab is active, as it is during a capture.
    int major = 2;
    int minor = 2;
    if (!XQueryExtension(display, "XInputExtension", &opcode_, &event, &error) ||
        XIQueryVersion(display, &major, &minor) != Success || (major == 2 && minor < 1)) {
        XCloseDisplay(display);
        return false;
    }
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawMotion);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
    XFlush(display);

    wakeFd_ = FileDescriptor(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wakeFd_.valid()) {
        XCloseDisplay(display);
        return false;
    }
    display_ = display;
    reader_ = std::thread([this, handler = std::move(handler)] { run(handler); });
    return true;
}

void XInputRawMotionSource::stop()
{
    if (!reader_.joinable())
        return;
    const std::uint64_t one = 1;
    while (write(wakeFd_.get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
    reader_.join();
    wakeFd_.reset();
    XCloseDisplay(asDisplay(display_));
    display_ = nullptr;
}

void XInputRawMotionSource::run(Handler handler)
{
    pthread_setname_np(pthread_self(), "xinput-reader");
    Display* display = asDisplay(display_);
    std::map<int, bool> relativeDevices; // by source device, asked once
    pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wakeFd_.get(), POLLIN, 0}};
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            XGenericEventCookie* cookie = &event.xcookie;
            if (cookie->type != GenericEvent || cookie->extension != opcode_ || !XGetEventData(display, cookie))
                continue;
            if (cookie->evtype == XI_RawMotion) {
                const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
                auto known = relativeDevices.find(raw->sourceid);
                if (known == relativeDevices.end())
                    known = relativeDevices.emplace(raw->sourceid, isRelativeDevice(display, raw->sourceid)).first;
                if (known->second) {
                    double dx = 0;
                    double dy = 0;
                    const double* value = raw->raw_values;
                    for (int axis = 0; axis < raw->valuators.mask_len * 8; ++axis) {
                        if (!XIMaskIsSet(raw->valuators.mask, axis))
                            continue;
                        if (axis == 0)
                            dx = *value;
                        else if (axis == 1)
                            dy = *value;
                        ++value;
                    }
                    // X's y grows downward; the handler's grows upward.
                    if (dx != 0 || dy != 0)
                        handler(dx, -dy);
                }
            }
            XFreeEventData(display, cookie);
        }
        fds[0].revents = fds[1].revents = 0;
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        if (fds[1].revents != 0)
            return;
        if (fds[0].revents & (POLLERR | POLLHUP))
            return; // the server went away
    }
}

} // namespace vidmira::platform
