// umbrascope-saver: the screen-saver program XScreenSaver and the MATE screen saver run, and
// that our idle host starts on its own: then it covers every screen with windows of its own.
// Draws with the same engine, settings and playback position as the app.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QAccessible>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/MainThreadQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/X11Display.h"
#include "platform/qt/DbusNotificationCenter.h"
#include "platform/qt/QtMainThreadQueue.h"
#include "platform/qt/TerminationSignals.h"
#include "saver/SaverArguments.h"
#include "saver/SaverWindow.h"
#include "saver/X11Window.h"
#include "settings/VyrnSettingsPersistence.h"

using umbrascope::platform::TerminationSignals;
using namespace umbrascope::saver;

#ifndef UMBRASCOPE_VERSION
#define UMBRASCOPE_VERSION "0"
#endif

using namespace umbrascope;

namespace {

int fail(const std::string& message, int code, bool usage = false) {
    std::fprintf(stderr, "umbrascope-saver: %s\n%s", message.c_str(), usage ? saverUsage : "");
    return code;
}

std::string variable(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Whether a Wayland compositor answers on the socket WAYLAND_DISPLAY names, so that Qt is
// never left to abort on a stale variable.
bool waylandReachable() {
    const std::string name = variable("WAYLAND_DISPLAY");
    if (name.empty()) return false;
    const std::string path = name.front() == '/' ? name : variable("XDG_RUNTIME_DIR") + "/" + name;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// The command line without the program name.
std::vector<std::string> ownArguments(int argc, char** argv) { return {argv + 1, argv + argc}; }

// The window of one screen when the saver has no host window: it covers that screen by
// itself, above everything, whether or not a window manager runs (on X11 it bypasses the
// manager; on Wayland the compositor makes it full screen on that output).
void coverScreen(SaverWindow& window, QScreen* screen, bool x11) {
    window.setScreen(screen);
    window.setCursor(Qt::BlankCursor);
    if (x11) {
        window.setFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::WindowStaysOnTopHint);
        window.setGeometry(screen->geometry());
        window.show();
    } else {
        window.setGeometry(screen->geometry());
        window.showFullScreen();
    }
}

}  // namespace

int main(int argc, char** argv) {
    const char* envWindow = std::getenv("XSCREENSAVER_WINDOW");
    const SaverArguments args = parseSaverArguments(
        ownArguments(argc, argv), envWindow ? std::optional<std::string>(envWindow) : std::nullopt);
    if (!args.error.empty()) return fail(args.error, 2, true);
    if (args.help) {
        std::fputs(saverUsage, stdout);
        return 0;
    }
    if (args.version) {
        std::printf("umbrascope-saver %s\n", UMBRASCOPE_VERSION);
        return 0;
    }

    // -display names the X display for everything: our own X requests and Qt's connection.
    if (args.display) setenv("DISPLAY", args.display->c_str(), 1);
    const bool embedded = args.target.kind != SaverTarget::Kind::ownWindow;
    const std::string chosen = variable("QT_QPA_PLATFORM");
    bool x11 = chosen == "xcb";
    if (embedded) {
        // Drawing into another client's window is an X11 matter whatever the session prefers.
        x11 = true;
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else if (chosen.empty()) {
        const bool wayland = !args.display && waylandReachable();
        if (!wayland && variable("DISPLAY").empty()) {
            return fail(variable("WAYLAND_DISPLAY").empty()
                            ? "no display: neither DISPLAY nor WAYLAND_DISPLAY is set"
                            : "cannot reach the Wayland display '" + variable("WAYLAND_DISPLAY") + "'",
                        1);
        }
        x11 = !wayland;
        qputenv("QT_QPA_PLATFORM", x11 ? "xcb" : "wayland");
    }
    if (x11 && !platform::x11DisplayReachable()) {
        return fail("cannot reach the X display '" + variable("DISPLAY") + "' (is DISPLAY right?)", 1);
    }

    // Qt would read -display itself; it is already in DISPLAY, so Qt sees only its own options.
    std::vector<char*> qtArgv{argv[0]};
    int qtArgc = 1;
    QGuiApplication app(qtArgc, qtArgv.data());
    QGuiApplication::setApplicationName("umbrascope-saver");
    platform::MainThreadQueue::install(std::make_unique<platform::QtMainThreadQueue>());

    std::uint32_t hostId = 0;
    std::optional<QSize> hostSize;
    if (embedded) {
        hostId = args.target.kind == SaverTarget::Kind::rootWindow ? x11::rootWindow() : args.target.windowId;
        hostSize = x11::windowSize(hostId);
        if (!hostSize) {
            char id[32];
            std::snprintf(id, sizeof id, "0x%x", hostId);
            return fail(std::string("there is no window ") + id + " on this display", 1);
        }
    }

    const VyrnSettings settings = VyrnSettingsPersistence::load();
    std::vector<std::unique_ptr<SaverWindow>> windows;
    const auto screens = QGuiApplication::screens();
    const qsizetype count = embedded ? 1 : std::max<qsizetype>(1, screens.size());
    for (qsizetype i = 0; i < count; ++i) windows.push_back(std::make_unique<SaverWindow>(settings));
    SaverWindow& window = *windows.front();
    auto finish = [&] {
        // One position for the user: the first screen's.
        window.savePosition();
        QCoreApplication::quit();
    };

    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, &app, finish);

    // Settings changes reach a running saver over the session bus. Connecting to it can wait
    // until the first frame is on screen; a change saved meanwhile is read once then.
    std::optional<platform::NotificationCenter::SubscriptionId> subscription;
    const auto listen = [&] {
        if (subscription) return;
        platform::NotificationCenter::install(std::make_unique<platform::DbusNotificationCenter>());
        subscription = platform::NotificationCenter::shared().subscribe(
            VyrnSettingsPersistence::notificationName(), [&](const platform::NotificationObject& object) {
                if (const auto changed = VyrnSettingsPersistence::decode(object)) {
                    for (auto& w : windows) w->applySettings(*changed);
                }
            });
        const VyrnSettings current = VyrnSettingsPersistence::load();
        for (auto& w : windows) w->applySettings(current);
    };
    // The accessibility bridge connects to the session bus, and waits for it, as the event
    // loop starts; a session without a bus first has one started. It can wait for the first
    // frame too.
#if QT_CONFIG(accessibility)
    QAccessible::installRootObjectHandler([](QObject*) {});
    const auto accessible = [&app] {
        if (QAccessible::installRootObjectHandler(nullptr)) QAccessible::setRootObject(&app);
    };
#else
    const auto accessible = [] {};
#endif
    QObject::connect(&window, &SaverWindow::firstFrameShown, &app, listen, Qt::QueuedConnection);
    QObject::connect(&window, &SaverWindow::firstFrameShown, &app, accessible, Qt::QueuedConnection);
    // A window that never shows a frame still follows the settings.
    QTimer::singleShot(1000, &app, listen);
    QTimer::singleShot(1000, &app, accessible);

    std::unique_ptr<QWindow> host;
    std::unique_ptr<ForeignWindowWatcher> watcher;
    if (embedded) {
        host.reset(QWindow::fromWinId(hostId));
        window.setParent(host.get());
        window.setGeometry(QRect(QPoint(0, 0), *hostSize));
        watcher = std::make_unique<ForeignWindowWatcher>(hostId);
        QObject::connect(watcher.get(), &ForeignWindowWatcher::resized, &window,
                         [&](QSize size) { window.setGeometry(QRect(QPoint(0, 0), size)); });
        QObject::connect(watcher.get(), &ForeignWindowWatcher::windowDestroyed, &app, finish);
        window.show();
    } else {
        for (qsizetype i = 0; i < count; ++i) {
            SaverWindow& w = *windows[static_cast<std::size_t>(i)];
            w.closesOnEscape = true;
            QObject::connect(&w, &SaverWindow::closeRequested, &app, finish);
            coverScreen(w, screens.isEmpty() ? QGuiApplication::primaryScreen() : screens[i], x11);
        }
        // Without a window manager nobody gives a window the keyboard: take it, so Escape works.
        window.requestActivate();
        if (x11) window.setKeyboardGrabEnabled(true);
    }

    const int code = QGuiApplication::exec();
    if (subscription) platform::NotificationCenter::shared().unsubscribe(*subscription);
    // A host window deletes its children; ours live here, so they leave first.
    for (auto& w : windows) {
        w->hide();
        w->setParent(nullptr);
    }
    return code;
}
