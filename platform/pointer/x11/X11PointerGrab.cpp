#include "platform/pointer/x11/X11PointerGrab.h"

#include <QCursor>
#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>

namespace vidmira::platform {
namespace {

xcb_connection_t* x11Connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

} // namespace

X11PointerGrab::~X11PointerGrab()
{
    release();
}

bool X11PointerGrab::grab(QWidget& window)
{
    xcb_connection_t* connection = x11Connection();
    if (!connection || grabbed_)
        return grabbed_;
    const auto id = static_cast<xcb_window_t>(window.window()->winId());
    const uint16_t events = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                            XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_ENTER_WINDOW |
                            XCB_EVENT_MASK_LEAVE_WINDOW;
    auto cookie = xcb_grab_pointer(connection, 1, id, events, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, id,
                                   XCB_NONE, XCB_CURRENT_TIME);
    xcb_grab_pointer_reply_t* reply = xcb_grab_pointer_reply(connection, cookie, nullptr);
    grabbed_ = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(reply);
    return grabbed_;
}

void X11PointerGrab::release()
{
    if (grabbed_) {
        if (xcb_connection_t* connection = x11Connection()) {
            xcb_ungrab_pointer(connection, XCB_CURRENT_TIME);
            xcb_flush(connection);
        }
        grabbed_ = false;
    }
}

void X11PointerGrab::warp(QPoint global)
{
    QCursor::setPos(global);
}

} // namespace vidmira::platform
