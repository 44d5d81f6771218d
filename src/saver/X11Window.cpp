/*
 * Queries and watches X windows over the xcb connection Qt already holds, so the QGuiApplication
 * has to exist first. The free functions ask once; the watcher selects one window's structure
 * events and picks them out of the native events Qt hands to its filter, emitting a signal for
 * each match.
 */
#include "saver/X11Window.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <xcb/xcb.h>

#include <memory>

namespace umbrascope::saver {

namespace {

xcb_connection_t* connection() {
    // Null without an application or on a platform other than xcb. Qt owns the connection, so
    // callers must not close it.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

}  // namespace

namespace x11 {

std::uint32_t rootWindow() {
    xcb_connection_t* c = connection();
    if (!c) return 0;
    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    return it.rem ? it.data->root : 0;
}

std::optional<QSize> windowSize(std::uint32_t window) {
    xcb_connection_t* c = connection();
    if (!c || window == 0) return std::nullopt;
    // Waits for the server's answer. xcb allocates the reply with malloc, hence std::free; an
    // unknown window yields a null reply.
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> reply(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr), &std::free);
    if (!reply) return std::nullopt;
    return QSize(reply->width, reply->height);
}

}  // namespace x11

ForeignWindowWatcher::ForeignWindowWatcher(std::uint32_t window, QObject* parent)
    : QObject(parent), window_(window) {
    if (xcb_connection_t* c = connection()) {
        // Each client has its own event mask on a window, so this leaves the owner's alone.
        const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, window_, XCB_CW_EVENT_MASK, &mask);
        // xcb only queues requests; without the flush the server might not learn of the mask until
        // later.
        xcb_flush(c);
    }
    QCoreApplication::instance()->installNativeEventFilter(this);
}

ForeignWindowWatcher::~ForeignWindowWatcher() {
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool ForeignWindowWatcher::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks events sent with SendEvent; masking it treats both kinds alike, so 150
    // becomes 22, a ConfigureNotify.
    switch (event->response_type & 0x7f) {
    case XCB_CONFIGURE_NOTIFY: {
        const auto* e = static_cast<const xcb_configure_notify_event_t*>(message);
        if (e->window == window_) emit resized(QSize(e->width, e->height));
        break;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto* e = static_cast<const xcb_destroy_notify_event_t*>(message);
        if (e->window == window_) emit windowDestroyed();
        break;
    }
    default:
        break;
    }
    return false;
}

}  // namespace umbrascope::saver
