#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QWidget>
#include <map>
#include <vector>

#include "ui/SettingsNavigation.h"

namespace umbrascope::ui {

class Updater;
class SaveFailureBanner;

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
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showSelection();
    // Up and Down move the selection, and the keyboard with it, through the sections.
    void step(int by);

    SettingsNavigation& navigation_;
    std::map<SettingsTab, SidebarRow*> rows_;
};

// The pane of one section under its title. Each pane is built fresh when its section is shown.
class SettingsDetailView : public QWidget {
    Q_OBJECT

public:
    SettingsDetailView(ui::Updater* updater, QWidget* parent = nullptr);
    void setTab(SettingsTab tab);
    SettingsTab tab() const { return tab_; }
    QWidget* pane() const { return pane_; }

signals:
    // A search result on the Collection pane was chosen.
    void creatureChosen(int index);

private:
    ui::Updater* updater_;
    SettingsTab tab_ = SettingsTab::screensaver;
    QPointer<QWidget> pane_;
    // The collection search survives leaving and re-entering its pane, for this window.
    QString collectionQuery_;
};

// The content of the settings window: sidebar, toolbar with history, and the detail pane.
class SettingsView : public QWidget {
    Q_OBJECT

public:
    explicit SettingsView(SettingsNavigation& navigation, ui::Updater* updater, QWidget* parent = nullptr);

    const std::vector<SettingsTab>& navigationHistory() const { return navigationHistory_; }
    int historyIndex() const { return historyIndex_; }
    SettingsDetailView* detail() const { return detail_; }
    SettingsSidebarView* sidebar() const { return sidebar_; }
    ui::SaveFailureBanner* saveFailure() const { return saveFailure_; }

private:
    void selectionChanged();
    void recordNavigation();
    void goBack();
    void goForward();
    void updateToolbar();
    void showChosenCreature(int index);

    SettingsNavigation& navigation_;
    std::vector<SettingsTab> navigationHistory_{SettingsTab::screensaver};
    int historyIndex_ = 0;
    bool isHistoryNavigation_ = false;

    SettingsSidebarView* sidebar_;
    SettingsDetailView* detail_;
    QLabel* title_;
    QToolButton* back_;
    QToolButton* forward_;
    ui::SaveFailureBanner* saveFailure_;
    std::uint64_t storeObserver_ = 0;

public:
    ~SettingsView() override;
};

}  // namespace umbrascope::ui
