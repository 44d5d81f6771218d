/*
 * Keeps the one settings window and what is needed to build it: the menu installer and the
 * updater. The window is held by a QPointer, which becomes null when closing deletes it, so the
 * next show() creates a new one.
 */
#include "ui/SettingsWindowController.h"

#include <QMenuBar>
#include <QPointer>

#include "ui/SettingsWindow.h"
#include "ui/Updater.h"

namespace umbrascope::ui {

namespace {

QPointer<SettingsWindow>& openWindow() {
    static QPointer<SettingsWindow> window;
    return window;
}

std::function<void(QMainWindow&)>& menuInstaller() {
    static std::function<void(QMainWindow&)> installer;
    return installer;
}

ui::Updater*& updater() {
    static ui::Updater* installed = nullptr;
    return installed;
}

}  // namespace

// Read only when a window is created, so a window already open keeps the updater it was given.
void SettingsWindowController::setUpdater(ui::Updater* u) { updater() = u; }

SettingsWindow* SettingsWindowController::shared() { return openWindow().data(); }

void SettingsWindowController::setMenuInstaller(std::function<void(QMainWindow&)> installer) {
    menuInstaller() = std::move(installer);
    if (auto* window = shared()) {
        // A new bar replaces the old one, so the menus of the previous installer do not remain
        // beside the new ones. An empty installer leaves the bar empty.
        window->setMenuBar(new QMenuBar(window));
        if (menuInstaller()) menuInstaller()(*window);
    }
}

void SettingsWindowController::show(std::optional<SettingsTab> tab) {
    // Before the window exists or comes forward, so an open window records the switch.
    if (tab) SettingsNavigation::shared().setSelectedTab(*tab);
    if (!shared()) {
        auto* window = new SettingsWindow(updater());
        // Stored before the installer runs, so shared() already finds the window from there.
        openWindow() = window;
        if (menuInstaller()) menuInstaller()(*window);
    }
    shared()->showWindow();
}

}  // namespace umbrascope::ui
