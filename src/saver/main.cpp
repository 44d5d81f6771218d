// umbrascope-saver: the screen-saver program XScreenSaver runs (and a full-screen window when
// started by hand). Draws with the same engine, settings and playback position as the app.
#include <QGuiApplication>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/MainThreadQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/qt/DbusNotificationCenter.h"
#include "platform/qt/QtMainThreadQueue.h"
#include "saver/SaverArguments.h"
#include "saver/SaverWindow.h"
#include "saver/TerminationSignals.h"
#include "saver/X11Window.h"
#include "settings/VyrnSettingsPersistence.h"

using namespace umbrascope;

namespace {

int fail(const std::string& message, int code) {
    std::fprintf(stderr, "umbrascope-saver: %s\n%s", message.c_str(), saverUsage);
    return code;
}

// The command line without the program name and without the X options Qt itself reads.
std::vector<std::string> ownArguments(int argc, char** argv) {
    std::vector<std::string> out;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if ((a == "-display" || a == "--display") && i + 1 < argc) {
            ++i;
            continue;
        }
        out.push_back(std::move(a));
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const char* envWindow = std::getenv("XSCREENSAVER_WINDOW");
    const SaverArguments args = parseSaverArguments(
        ownArguments(argc, argv), envWindow ? std::optional<std::string>(envWindow) : std::nullopt);
    if (!args.error.empty()) return fail(args.error, 2);
    if (args.help) {
        std::fputs(saverUsage, stdout);
        return 0;
    }

    const bool embedded = args.target.kind != SaverTarget::Kind::ownWindow;
    if (embedded) {
        // Drawing into another client's window is an X11 matter whatever the session prefers.
        if (!x11::displayReachable()) return fail("cannot reach the X display (is DISPLAY set?)", 1);
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName("umbrascope-saver");
    platform::MainThreadQueue::install(std::make_unique<platform::QtMainThreadQueue>());
    platform::NotificationCenter::install(std::make_unique<platform::DbusNotificationCenter>());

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

    SaverWindow window(VyrnSettingsPersistence::load());
    auto finish = [&] {
        window.savePosition();
        QCoreApplication::quit();
    };

    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, &app, finish);

    const auto subscription = platform::NotificationCenter::shared().subscribe(
        VyrnSettingsPersistence::notificationName(), [&](const platform::NotificationObject& object) {
            if (const auto settings = VyrnSettingsPersistence::decode(object)) window.applySettings(*settings);
        });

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
        window.closesOnEscape = true;
        QObject::connect(&window, &SaverWindow::closeRequested, &app, finish);
        window.setCursor(Qt::BlankCursor);
        window.showFullScreen();
    }

    const int code = QGuiApplication::exec();
    platform::NotificationCenter::shared().unsubscribe(subscription);
    // A host window deletes its children; ours lives on this stack, so it leaves first.
    window.hide();
    window.setParent(nullptr);
    return code;
}
