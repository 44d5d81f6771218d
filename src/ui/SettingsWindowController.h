#pragma once

#include <QMainWindow>
#include <QTimer>
#include <functional>
#include <optional>

#include "ui/SettingsNavigation.h"

namespace umbrascope {

class SettingsView;

// The settings window; at most one exists. Closing it drops it (and its history); the
// selected section lives on in SettingsNavigation.
class SettingsWindowController : public QMainWindow {
    Q_OBJECT

public:
    // Selects `tab` when given, creates the window when there is none, and brings it forward.
    static void show(std::optional<SettingsTab> tab = std::nullopt);
    // The open window, or nothing.
    static SettingsWindowController* shared();

    // Installs the application's menus into each new window's menu bar.
    static void setMenuInstaller(std::function<void(QMainWindow&)> installer);

    SettingsView* view() const { return view_; }

    // Brings the window forward and gives it the keyboard.
    void showWindow();

    // Where the window's frame is remembered between launches.
    static constexpr const char* frameAutosaveName = "UmbrascopeSettingsWindow";

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    SettingsWindowController();
    void saveFrame();
    bool restoreFrame();

    SettingsView* view_;
    QTimer saveFrameSoon_;
};

}  // namespace umbrascope
