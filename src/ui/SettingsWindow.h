#pragma once

#include <QMainWindow>
#include <QTimer>

namespace umbrascope::ui {

class SettingsView;

class Updater;

// The settings window: the settings view with the application's menus, remembered frame and
// minimum size. SettingsWindowController creates it; closing it deletes it (and its history),
// while the selected section lives on in SettingsNavigation.
class SettingsWindow : public QMainWindow {
    Q_OBJECT

public:
    // `updater` may be null where the build offers no updates.
    explicit SettingsWindow(ui::Updater* updater = nullptr);

    SettingsView* view() const { return view_; }

    // Brings the window forward and gives it the keyboard.
    void showWindow();

    static constexpr int kMinimumWidth = 720;
    static constexpr int kMinimumHeight = 540;
    // Where the window's frame is remembered between launches.
    static constexpr const char* kFrameAutosaveName = "UmbrascopeSettingsWindow";

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void saveFrame();
    bool restoreFrame();

    SettingsView* view_;
    QTimer saveFrameSoon_;
};

}  // namespace umbrascope::ui
