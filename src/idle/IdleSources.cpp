/*
 * Reads how long the user has been idle, either from the X server or from Mutter over the session
 * bus, behind one interface. A reading that fails comes back as nothing instead of zero, which
 * would look like fresh input. The X11 factory takes one trial reading and returns null if that
 * fails; the Mutter factory asks nothing beforehand, so its first reading is the test.
 */
#include "idle/IdleSources.h"

#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>

namespace umbrascope::idle {

namespace {

class X11Clock final : public IdleClock {
public:
    X11Clock() : connection_(xcb_connect(nullptr, &screenNumber_)) {
        if (xcb_connection_has_error(connection_)) return;
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        auto it = xcb_setup_roots_iterator(setup);
        for (int i = 0; i < screenNumber_ && it.rem; ++i) xcb_screen_next(&it);
        // If the server lists fewer screens than the number asked for, root_ stays 0 and idleMs()
        // answers nothing.
        if (it.rem) root_ = it.data->root;
    }
    // xcb_connect never returns null, and even a connection in error has to be released this way.
    ~X11Clock() override { xcb_disconnect(connection_); }
    X11Clock(const X11Clock&) = delete;
    X11Clock& operator=(const X11Clock&) = delete;

    std::optional<std::int64_t> idleMs() override {
        if (!root_ || xcb_connection_has_error(connection_)) return std::nullopt;
        xcb_screensaver_query_info_reply_t* info = xcb_screensaver_query_info_reply(
            connection_, xcb_screensaver_query_info(connection_, root_), nullptr);
        if (!info) return std::nullopt;
        const std::int64_t ms = info->ms_since_user_input;
        free(info);
        return ms;
    }

private:
    // Must stay declared before connection_: xcb_connect writes the screen number while
    // connection_ is initialised, and a later member's initialiser would set it back to 0.
    int screenNumber_ = 0;
    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
};

class MutterClock final : public IdleClock {
public:
    std::optional<std::int64_t> idleMs() override {
        const QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.gnome.Mutter.IdleMonitor"), QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"),
            QStringLiteral("org.gnome.Mutter.IdleMonitor"), QStringLiteral("GetIdletime"));
        // Blocks the caller for at most a second when Mutter is slow to answer.
        const QDBusReply<qulonglong> reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 1000);
        if (!reply.isValid()) return std::nullopt;
        return static_cast<std::int64_t>(reply.value());
    }
};

}  // namespace

std::unique_ptr<IdleClock> makeX11Clock() {
    auto clock = std::make_unique<X11Clock>();
    if (!clock->idleMs()) return nullptr;
    return clock;
}

std::unique_ptr<IdleClock> makeMutterClock() { return std::make_unique<MutterClock>(); }

}  // namespace umbrascope::idle
