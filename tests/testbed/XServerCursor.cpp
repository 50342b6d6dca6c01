#include "tests/testbed/XServerCursor.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace vidmira::testing {

std::optional<bool> xServerCursorIsBlank(const std::string& display)
{
    Display* connection = XOpenDisplay(display.c_str());
    if (!connection)
        return std::nullopt;
    std::optional<bool> blank;
    int eventBase = 0;
    int errorBase = 0;
    if (XFixesQueryExtension(connection, &eventBase, &errorBase)) {
        if (XFixesCursorImage* image = XFixesGetCursorImage(connection)) {
            blank = true;
            const unsigned long count = static_cast<unsigned long>(image->width) * image->height;
            for (unsigned long i = 0; i < count && *blank; ++i)
                blank = (image->pixels[i] >> 24) == 0; // ARGB, one pixel a long
            XFree(image);
        }
    }
    XCloseDisplay(connection);
    return blank;
}

} // namespace vidmira::testing
