// umbrascope: the settings window with its live previews, the fullscreen preview and menus.
#include <QApplication>
#include <QIcon>

#include "app/ReopenService.h"
#include "app/UmbrascopeApp.h"
#include "platform/MainThreadQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/SessionBus.h"
#include "platform/qt/DbusNotificationCenter.h"
#include "platform/qt/DbusSessionBus.h"
#include "platform/qt/QtMainThreadQueue.h"
#include "ui/SettingsWindowController.h"
#include "ui/Theme.h"

using namespace umbrascope;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Umbrascope"));
    QApplication::setDesktopFileName(QStringLiteral("org.umbrascope.Umbrascope"));
    // Closing the last window leaves the application running; only Quit ends it.
    QApplication::setQuitOnLastWindowClosed(false);

    UmbrascopeAppDelegate* delegate = nullptr;
    ReopenService reopen([&delegate] {
        if (!delegate) return;
        bool visible = false;
        for (QWidget* w : QApplication::topLevelWidgets()) visible = visible || (w->isVisible() && !w->isMinimized());
        delegate->applicationShouldHandleReopen(visible);
        SettingsWindowController::show();
    });
    if (reopen.claim() == ReopenService::Claim::forwarded) return 0;

    // Before anything touches the settings store.
    platform::NotificationCenter::install(std::make_unique<platform::DbusNotificationCenter>());
    platform::MainThreadQueue::install(std::make_unique<platform::QtMainThreadQueue>());
    platform::SessionBus::install(std::make_unique<platform::DbusSessionBus>());

    theme::apply(app);
    QApplication::setWindowIcon(QIcon(theme::symbolPixmap(QStringLiteral("screensaver"), theme::accent(), 64)));

    UmbrascopeAppDelegate appDelegate;
    delegate = &appDelegate;
    QMetaObject::invokeMethod(&appDelegate, &UmbrascopeAppDelegate::applicationDidFinishLaunching, Qt::QueuedConnection);
    QApplication::exec();
    return 0;
}
