// umbrascope: the settings window with its live previews, the fullscreen preview and menus.
#include <QApplication>
#include <QIcon>
#include <cstdio>

#include "app/AppArguments.h"
#include "app/ReopenService.h"
#include "app/UmbrascopeApp.h"
#include "platform/MainThreadQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/SessionBus.h"
#include "platform/X11Display.h"
#include "platform/qt/DbusNotificationCenter.h"
#include "platform/qt/DbusSessionBus.h"
#include "platform/qt/QtMainThreadQueue.h"
#include "platform/qt/TerminationSignals.h"
#include "preview/FullscreenPreviewWindow.h"
#include "preview/FullscreenPreviewWindowController.h"
#include "preview/LivePreviewController.h"
#include "settings/VyrnStatePersistence.h"
#include "ui/ColorSchemeWatcher.h"
#include "ui/FocusRing.h"
#include "ui/SettingsWindowController.h"
#include "ui/Theme.h"
#include "umbrascope/Version.h"

using namespace umbrascope;

using umbrascope::app::ReopenService;
using umbrascope::app::UmbrascopeAppDelegate;
using umbrascope::platform::TerminationSignals;
using umbrascope::preview::FullscreenPreviewWindowController;
using umbrascope::preview::LivePreviewController;
using umbrascope::ui::SettingsWindowController;

namespace {

// Why no window can be opened, or nothing when one can. QApplication aborts without a
// display; this says so in one line instead.
std::optional<std::string> displayProblem(const std::string& platformArgument) {
    const std::string platform =
        !platformArgument.empty() ? platformArgument : qEnvironmentVariable("QT_QPA_PLATFORM").toStdString();
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (platform.empty() && wayland) return std::nullopt;
    if (!platform.empty() && platform.rfind("xcb", 0) != 0) return std::nullopt;  // offscreen, wayland, vnc, …
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty()) return std::string("no display to open the window on (DISPLAY is not set)");
    if (!platform::x11DisplayReachable()) return "cannot open display " + display.toStdString();
    return std::nullopt;
}

// The position on screen, so the next preview and the screen saver continue from it: the
// fullscreen preview's when it is open, else the settings window's preview (still there while
// the windows close on the way out).
void savePlaybackPosition() {
    VyrnFourierEngine* engine = nullptr;
    if (auto* fullscreen = FullscreenPreviewWindowController::current()) {
        if (auto* canvas = fullscreen->canvasView()) engine = &canvas->engine();
    } else {
        auto& previews = LivePreviewController::shared();
        engine = previews.onScreenEngine();
        if (!engine) engine = previews.liveEngine();
    }
    if (!engine) return;
    // On the way out there is no window left to say so in.
    if (const auto saved = VyrnStatePersistence::save(engine->playbackState()); !saved)
        std::fprintf(stderr, "umbrascope: cannot save the playback position: %s\n", saved.error().description.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const app::AppArguments parsed = app::AppArguments::parse(arguments);
    switch (parsed.action) {
        case app::AppArguments::Action::help: std::fputs(app::appUsage().c_str(), stdout); return 0;
        case app::AppArguments::Action::version: std::fputs(app::appVersionLine().c_str(), stdout); return 0;
        case app::AppArguments::Action::usageError:
            std::fprintf(stderr, "umbrascope: %s\n%s", parsed.error.c_str(), app::appUsage().c_str());
            return 2;
        case app::AppArguments::Action::run: break;
    }
    if (const auto problem = displayProblem(parsed.platform)) {
        std::fprintf(stderr, "umbrascope: %s\n", problem->c_str());
        return 1;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Umbrascope"));
    QApplication::setApplicationVersion(QString::fromUtf8(kVersion.data(), static_cast<qsizetype>(kVersion.size())));
    app.setProperty("buildNumber", QString::fromUtf8(kBuildNumber.data(), static_cast<qsizetype>(kBuildNumber.size())));
    QApplication::setDesktopFileName(QStringLiteral("org.umbrascope.Umbrascope"));
    QApplication::setQuitOnLastWindowClosed(UmbrascopeAppDelegate::applicationShouldTerminateAfterLastWindowClosed());

    UmbrascopeAppDelegate* delegate = nullptr;
    ReopenService reopen([&delegate] {
        if (delegate) SettingsWindowController::show();
    });
    if (reopen.claim() == ReopenService::Claim::forwarded) return 0;

    // Before anything touches the settings store.
    platform::NotificationCenter::install(std::make_unique<platform::DbusNotificationCenter>());
    platform::MainThreadQueue::install(std::make_unique<platform::QtMainThreadQueue>());
    platform::SessionBus::install(std::make_unique<platform::DbusSessionBus>());

    ui::ColorSchemeWatcher colorScheme;
    colorScheme.start();
    ui::theme::apply(app, colorScheme.scheme());
    QObject::connect(&colorScheme, &ui::ColorSchemeWatcher::schemeChanged, &app,
                     [&app](ui::theme::Scheme scheme) { ui::theme::apply(app, scheme); });
    ui::FocusRing::install();
    // The installed icon when the desktop's theme has it; the bundled symbol otherwise.
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("org.umbrascope.Umbrascope"),
                                                 QIcon(ui::theme::symbolPixmap(QStringLiteral("screensaver"), ui::theme::accent(), 64))));

    // A polite end (the session closing, kill) keeps the position like Quit does.
    TerminationSignals termination;
    // Saved before quitting starts closing the windows, while the previews are on screen.
    QObject::connect(&termination, &TerminationSignals::received, &app, [] {
        savePlaybackPosition();
        QApplication::quit();
    });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, savePlaybackPosition);

    UmbrascopeAppDelegate appDelegate;
    delegate = &appDelegate;
    QMetaObject::invokeMethod(&appDelegate, &UmbrascopeAppDelegate::applicationDidFinishLaunching, Qt::QueuedConnection);
    QApplication::exec();
    return 0;
}
