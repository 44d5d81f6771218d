/*
 * Tests for a display by opening a connection and dropping it at once.
 */
#include "platform/X11Display.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace umbrascope::platform {

bool x11DisplayReachable() {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return false;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    // xcb reports failure through the connection object, which must be disconnected even then.
    const bool ok = c && xcb_connection_has_error(c) == 0;
    if (c) xcb_disconnect(c);
    return ok;
}

}  // namespace umbrascope::platform
