/*
 * Ties the menus, the updater and the settings window together. The constructor connects the
 * updater and the window controller to each other; at launch the menus are built before the window
 * is shown, since building them also registers the function that fills a window's menu bar. Most
 * menu items lead to small slots that pass the request on to shared controllers. The menus belong
 * to the delegate, so they do not depend on the life of a window, and the destructor withdraws
 * what the controller was given.
 */
#include "app/UmbrascopeApp.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QWindow>

#include "app/UpdaterManager.h"
#include "preview/FullscreenPreviewWindowController.h"
#include "preview/LivePreviewController.h"
#include "platform/Desktop.h"
#include "ui/AboutPane.h"
#include "ui/SettingsWindow.h"
#include "ui/SettingsWindowController.h"
#include "ui/Updater.h"

using umbrascope::preview::FullscreenPreviewWindowController;
using umbrascope::preview::LivePreviewController;
using umbrascope::ui::AboutPane;
using umbrascope::ui::SettingsTab;
using umbrascope::ui::SettingsWindowController;

namespace umbrascope::app {

// Acts on the settings window alone and does nothing when there is none. Raising changes the
// stacking order, while activating asks for the keyboard, so both calls are needed.
void activateApplication() {
    if (auto* window = SettingsWindowController::shared()) {
        window->raise();
        window->activateWindow();
    }
}

UmbrascopeAppDelegate::UmbrascopeAppDelegate() : updaterManager_(UpdaterManager::shared()) {
    SettingsWindowController::setUpdater(&updaterManager_);
    updaterManager_.setActivateApplication([] {
        // A check brings the application forward first, with its window.
        SettingsWindowController::show();
    });
}

UmbrascopeAppDelegate::~UmbrascopeAppDelegate() {
    // The installer captures this delegate, so it must be withdrawn before the menus are
    // destroyed; otherwise a window shown later could call into a dead object.
    SettingsWindowController::setMenuInstaller(nullptr);
    SettingsWindowController::setUpdater(nullptr);
}

void UmbrascopeAppDelegate::applicationDidFinishLaunching() {
    buildMainMenu();
    updaterManager_.start();
    SettingsWindowController::show(SettingsTab::screensaver);
}

// Opens the settings only when no window is visible; the result is true either way.
bool UmbrascopeAppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows) {
    if (!hasVisibleWindows) SettingsWindowController::show();
    return true;
}

// Returns the first match in menu order, or null for an unknown name. Which names exist depends on
// the build: "checkForUpdates" is there only when kOffersUpdates is true, so callers must check
// for null.
QAction* UmbrascopeAppDelegate::action(const QString& name) const {
    for (QMenu* menu : menus_)
        for (QAction* a : menu->actions())
            if (a->objectName() == name) return a;
    return nullptr;
}

QAction* UmbrascopeAppDelegate::addItem(QMenu* menu, const QString& name, const QString& title, const QKeySequence& key,
                                        std::function<void()> run) {
    auto* a = menu->addAction(title);
    a->setObjectName(name);
    a->setShortcut(key);
    // The menus answer wherever the application has the keyboard, the fullscreen preview too;
    // what the preview commands move is the embedded previews only.
    a->setShortcutContext(Qt::ApplicationShortcut);
    // The wrapper drops the checked flag that triggered carries. Passing this as context ends the
    // connection when the delegate is destroyed.
    connect(a, &QAction::triggered, this, [run = std::move(run)] { run(); });
    return a;
}

// Wraps the member function in a closure, so both kinds of item are set up by the overload above.
QAction* UmbrascopeAppDelegate::addItem(QMenu* menu, const QString& name, const QString& title, const QKeySequence& key,
                                        void (UmbrascopeAppDelegate::*slot)()) {
    return addItem(menu, name, title, key, [this, slot] { (this->*slot)(); });
}

void UmbrascopeAppDelegate::buildMainMenu() {
    // A repeated call changes nothing, so the menus cannot be doubled.
    if (!menus_.empty()) return;
    // The order of the make calls is the order in the menu bar. The raw pointers in menus_ stay
    // valid while ownedMenus_ grows, because only the owning pointers move, not the menus.
    auto make = [this](const QString& title, const QString& name) {
        ownedMenus_.push_back(std::make_unique<QMenu>(title));
        ownedMenus_.back()->setObjectName(name);
        menus_.push_back(ownedMenus_.back().get());
        return menus_.back();
    };

    // This desktop puts menus in the window and needs a title for the application menu.
    QMenu* app = make(QStringLiteral("&Umbrascope"), QStringLiteral("applicationMenu"));
    // This block and the Help block below test opposite conditions, so exactly one "openAbout"
    // action is made in either build.
    if constexpr (ui::kOffersUpdates) {
        addItem(app, QStringLiteral("openAbout"), QStringLiteral("&About Umbrascope"), {}, &UmbrascopeAppDelegate::openAbout);
        QAction* check = addItem(app, QStringLiteral("checkForUpdates"), QStringLiteral("Check for &Updates\u2026"), {},
                                 &UmbrascopeAppDelegate::checkForUpdates);
        // The signal tells only of later changes, so the initial state is set by hand. With the
        // action as context, the connection ends when the action is destroyed.
        check->setEnabled(updaterManager_.canCheckForUpdates());
        connect(&updaterManager_, &UpdaterManager::canCheckForUpdatesChanged, check,
                [this, check] { check->setEnabled(updaterManager_.canCheckForUpdates()); });
        app->addSeparator();
    }
    addItem(app, QStringLiteral("openSettings"), QStringLiteral("&Settings\u2026"), QKeySequence(Qt::CTRL | Qt::Key_Comma),
            &UmbrascopeAppDelegate::openSettings);
    app->addSeparator();
    addItem(app, QStringLiteral("hide"), QStringLiteral("&Hide Umbrascope"), QKeySequence(Qt::CTRL | Qt::Key_H), [] {
        // Hidden top-level widgets are in this list too; the visibility test matters because
        // showMinimized would make them visible.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->isWindow()) w->showMinimized();
    });
    app->addSeparator();
    addItem(app, QStringLiteral("quit"), QStringLiteral("&Quit Umbrascope"), QKeySequence(Qt::CTRL | Qt::Key_Q),
            [] { QApplication::quit(); });

    QMenu* view = make(QStringLiteral("&View"), QStringLiteral("viewMenu"));
    addItem(view, QStringLiteral("openFullscreenPreview"), QStringLiteral("&Fullscreen Preview"),
            QKeySequence(Qt::CTRL | Qt::Key_F), &UmbrascopeAppDelegate::openFullscreenPreview);
    addItem(view, QStringLiteral("nextSilhouette"), QStringLiteral("&Next Silhouette"),
            QKeySequence(Qt::CTRL | Qt::Key_BracketRight), &UmbrascopeAppDelegate::nextSilhouette);
    addItem(view, QStringLiteral("prevSilhouette"), QStringLiteral("&Previous Silhouette"),
            QKeySequence(Qt::CTRL | Qt::Key_BracketLeft), &UmbrascopeAppDelegate::prevSilhouette);
    addItem(view, QStringLiteral("togglePause"), QStringLiteral("P&ause / Resume"), QKeySequence(Qt::CTRL | Qt::Key_P),
            &UmbrascopeAppDelegate::togglePause);

    QMenu* window = make(QStringLiteral("&Window"), QStringLiteral("windowMenu"));
    // Applies to whichever window of the application is active. There is none while another
    // application has the keyboard, hence the null test.
    addItem(window, QStringLiteral("close"), QStringLiteral("&Close"), QKeySequence(Qt::CTRL | Qt::Key_W), [] {
        if (QWidget* key = QApplication::activeWindow()) key->close();
    });
    addItem(window, QStringLiteral("minimize"), QStringLiteral("&Minimize"), QKeySequence(Qt::CTRL | Qt::Key_M), [] {
        if (QWidget* key = QApplication::activeWindow()) key->showMinimized();
    });

    // On Linux "About" and the maker's pages live under Help.
    if constexpr (!ui::kOffersUpdates) {
        QMenu* help = make(QStringLiteral("&Help"), QStringLiteral("helpMenu"));
        addItem(help, QStringLiteral("openAbout"), QStringLiteral("&About Umbrascope"), {}, &UmbrascopeAppDelegate::openAbout);
        help->addSeparator();
        // A single ampersand marks the mnemonic and a double one shows a literal ampersand: the
        // first title reads "Download & Media Kit" with D as its key.
        const std::pair<const char*, const char*> links[] = {
            {"&Download && Media Kit", AboutPane::kDownloadUrl},
            {"Play &Web Version", AboutPane::kWebVersionUrl},
            {"More &Experiments at umbrascope.app", AboutPane::kHomeUrl},
        };
        int n = 0;
        // Object names count up from the table order, helpLink0 to helpLink2, so reordering the
        // rows changes which link a name finds.
        for (const auto& [title, url] : links)
            addItem(help, QStringLiteral("helpLink%1").arg(n++), QString::fromUtf8(title), {},
                    [u = std::string(url)] { platform::openUrl(u); });
    }

    // Registered last, when menus_ is complete, so a window cannot receive a partial set.
    SettingsWindowController::setMenuInstaller([this](QMainWindow& w) { installMenus(w); });
}

void UmbrascopeAppDelegate::installMenus(QMainWindow& window) {
    QMenuBar* bar = window.menuBar();
    // Clearing first lets the same window be filled again without duplicates. Neither clear nor
    // addMenu takes ownership, so the same menus can go into a later window.
    bar->clear();
    for (QMenu* menu : menus_) bar->addMenu(menu);
}

// These slots keep no state of their own, so calling one directly has the same effect as choosing
// its menu item.
void UmbrascopeAppDelegate::openSettings() { SettingsWindowController::show(); }
void UmbrascopeAppDelegate::openAbout() { SettingsWindowController::show(SettingsTab::about); }
void UmbrascopeAppDelegate::checkForUpdates() { updaterManager_.requestUpdateCheck(); }
void UmbrascopeAppDelegate::openFullscreenPreview() { FullscreenPreviewWindowController::show(); }
void UmbrascopeAppDelegate::nextSilhouette() { LivePreviewController::shared().showNext(); }
void UmbrascopeAppDelegate::prevSilhouette() { LivePreviewController::shared().showPrevious(); }
void UmbrascopeAppDelegate::togglePause() { LivePreviewController::shared().togglePause(); }

}  // namespace umbrascope::app
