#include "platform/desktop/X11AspectHint.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace vidmira::platform {

namespace {

// WM_NORMAL_HINTS is 18 32-bit fields (ICCCM 4.1.2.3); aspect sits at 11 to 14.
constexpr std::size_t hintFieldCount = 18;
constexpr std::uint32_t aspectFlag = 1u << 7;

} // namespace

void setX11AspectRatioHint(QWindow* window, QSize ratio)
{
    if (!window || ratio.width() < 1 || ratio.height() < 1)
        return;
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !window->handle())
        return;
    xcb_connection_t* connection = x11->connection();
    const auto id = static_cast<xcb_window_t>(window->winId());

    std::array<std::uint32_t, hintFieldCount> hints{};
    const auto cookie = xcb_get_property(connection, 0, id, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 0,
                                         hintFieldCount);
    if (auto* reply = xcb_get_property_reply(connection, cookie, nullptr)) {
        const int length = xcb_get_property_value_length(reply);
        std::memcpy(hints.data(), xcb_get_property_value(reply),
                    std::min<std::size_t>(static_cast<std::size_t>(std::max(length, 0)), sizeof hints));
        std::free(reply);
    }
    hints[0] |= aspectFlag;
    hints[11] = hints[13] = static_cast<std::uint32_t>(ratio.width());
    hints[12] = hints[14] = static_cast<std::uint32_t>(ratio.height());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32,
                        hintFieldCount, hints.data());
    xcb_flush(connection);
}

} // namespace vidmira::platform
