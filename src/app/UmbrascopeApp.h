#pragma once

#include <QAction>
#include <QMenu>
#include <QObject>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QMainWindow;

namespace umbrascope::app {

class UpdaterManager;

// The application delegate: builds the menus, starts the updater, opens the settings window
// at launch and brings it back on reopen.
class UmbrascopeAppDelegate : public QObject {
    Q_OBJECT

public:
    UmbrascopeAppDelegate();
    ~UmbrascopeAppDelegate() override;

    UpdaterManager& updaterManager() const { return updaterManager_; }

    // Menus, updater, then the settings window on its Home pane.
    void applicationDidFinishLaunching();
    // A second launch, or the desktop asking to show the application: bring a window back.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    // On Linux closing the last window quits: there is no dock or menu bar left to bring it
    // back from, and the screen saver runs in its own process. A second launch raises the
    // open window instead of starting another application.
    static constexpr bool applicationShouldTerminateAfterLastWindowClosed() {
#ifdef Q_OS_MACOS
        return false;
#else
        return true;
#endif
    }

    void buildMainMenu();
    // The menus in menu-bar order, and one action by its object name ("openSettings", …).
    const std::vector<QMenu*>& menus() const { return menus_; }
    QAction* action(const QString& name) const;

    void openSettings();
    void openAbout();
    void checkForUpdates();
    void openFullscreenPreview();
    void nextSilhouette();
    void prevSilhouette();
    void togglePause();

private:
    QAction* addItem(QMenu* menu, const QString& name, const QString& title, const QKeySequence& key,
                     void (UmbrascopeAppDelegate::*slot)());
    QAction* addItem(QMenu* menu, const QString& name, const QString& title, const QKeySequence& key,
                     std::function<void()> run);
    void installMenus(QMainWindow& window);

    UpdaterManager& updaterManager_;
    std::vector<QMenu*> menus_;
    std::vector<std::unique_ptr<QMenu>> ownedMenus_;
};

// Brings every window of the application forward and gives it the keyboard.
void activateApplication();

}  // namespace umbrascope::app
