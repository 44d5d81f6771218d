#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QWidget>
#include <map>
#include <vector>

#include "ui/SettingsNavigation.h"

namespace umbrascope {

class UpdaterManager;

// One section row of the sidebar: its icon and title, highlighted while selected.
class SidebarRow : public QAbstractButton {
    Q_OBJECT

public:
    SidebarRow(SettingsTab tab, QWidget* parent = nullptr);
    SettingsTab tab() const { return tab_; }
    QSize sizeHint() const override { return {184, 30}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SettingsTab tab_;
};

// The sidebar: the four sections bound to the navigation's selection, then the version row.
class SettingsSidebarView : public QWidget {
    Q_OBJECT

public:
    explicit SettingsSidebarView(SettingsNavigation& navigation, QWidget* parent = nullptr);
    SidebarRow* row(SettingsTab tab) const { return rows_.at(tab); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showSelection();

    SettingsNavigation& navigation_;
    std::map<SettingsTab, SidebarRow*> rows_;
};

// The pane of one section under its title. Each pane is built fresh when its section is shown.
class SettingsDetailView : public QWidget {
    Q_OBJECT

public:
    SettingsDetailView(UpdaterManager& updater, QWidget* parent = nullptr);
    void setTab(SettingsTab tab);
    SettingsTab tab() const { return tab_; }
    QWidget* pane() const { return pane_; }

private:
    UpdaterManager& updater_;
    SettingsTab tab_ = SettingsTab::screensaver;
    QPointer<QWidget> pane_;
    // The collection search survives leaving and re-entering its pane, for this window.
    QString collectionQuery_;
};

// The content of the settings window: sidebar, toolbar with history, and the detail pane.
class SettingsView : public QWidget {
    Q_OBJECT

public:
    explicit SettingsView(SettingsNavigation& navigation, UpdaterManager& updater, QWidget* parent = nullptr);

    const std::vector<SettingsTab>& navigationHistory() const { return navigationHistory_; }
    int historyIndex() const { return historyIndex_; }
    SettingsDetailView* detail() const { return detail_; }
    SettingsSidebarView* sidebar() const { return sidebar_; }

private:
    void selectionChanged();
    void recordNavigation();
    void goBack();
    void goForward();
    void updateToolbar();

    SettingsNavigation& navigation_;
    std::vector<SettingsTab> navigationHistory_{SettingsTab::screensaver};
    int historyIndex_ = 0;
    bool isHistoryNavigation_ = false;

    SettingsSidebarView* sidebar_;
    SettingsDetailView* detail_;
    QLabel* title_;
    QToolButton* back_;
    QToolButton* forward_;
};

}  // namespace umbrascope
