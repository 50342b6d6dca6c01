#include "platform/desktop/X11SizeHints.h"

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

// WM_NORMAL_HINTS is 18 32-bit fields (ICCCM 4.1.2.3): the minimum size sits at 5 and 6,
// the aspect at 11 to 14.
constexpr std::size_t hintFieldCount = 18;
constexpr std::uint32_t minimumSizeFlag = 1u << 4;
constexpr std::uint32_t aspectFlag = 1u << 7;

bool usable(const std::optional<QSize>& size)
{
    return size && size->width() >= 1 && size->height() >= 1;
}

} // namespace

void setX11SizeHints(QWindow* window, const X11SizeHints& wanted)
{
    if (!window || (!usable(wanted.aspectRatio) && !usable(wanted.minimumSize)))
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
    if (usable(wanted.minimumSize)) {
        hints[0] |= minimumSizeFlag;
        hints[5] = static_cast<std::uint32_t>(wanted.minimumSize->width());
        hints[6] = static_cast<std::uint32_t>(wanted.minimumSize->height());
    }
    if (usable(wanted.aspectRatio)) {
        hints[0] |= aspectFlag;
        hints[11] = hints[13] = static_cast<std::uint32_t>(wanted.aspectRatio->width());
        hints[12] = hints[14] = static_cast<std::uint32_t>(wanted.aspectRatio->height());
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32,
                        hintFieldCount, hints.data());
    xcb_flush(connection);
}

} // namespace vidmira::platform
