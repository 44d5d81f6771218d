#pragma once

#include <QMainWindow>
#include <functional>
#include <optional>

#include "ui/SettingsNavigation.h"

namespace umbrascope::ui {

class SettingsWindow;

class Updater;

// The way to the settings window, of which at most one exists: opens it, brings it forward
// and switches its section. Not a widget; the window is SettingsWindow.
class SettingsWindowController {
public:
    SettingsWindowController() = delete;

    // Selects `tab` when given, creates the window when there is none, and brings it forward.
    static void show(std::optional<SettingsTab> tab = std::nullopt);
    // The open window, or nothing.
    static SettingsWindow* shared();

    // Installs the application's menus into each new window's menu bar.
    static void setMenuInstaller(std::function<void(QMainWindow&)> installer);
    // The update manager the About pane shows, where the build offers updates.
    static void setUpdater(ui::Updater* updater);
};

}  // namespace umbrascope::ui
