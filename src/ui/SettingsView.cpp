/*
 * Builds the settings window's content and keeps its parts in step with one shared selection. The
 * sidebar writes the chosen tab to SettingsNavigation; the view answers selectedTabChanged by
 * swapping the detail pane, recording the tab in its history and refreshing the toolbar, in that
 * order, because the title is read from the detail. Back and Forward walk the history through the
 * same signal, with a flag that keeps those moves from being recorded. A creature chosen in the
 * collection pane travels up by signal to the view, which switches to the home pane and then moves
 * the live preview.
 */
#include "ui/SettingsView.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QShortcut>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/qt/QtText.h"
#include "preview/FullscreenPreviewWindowController.h"
#include "preview/LivePreviewController.h"
#include "ui/AboutPane.h"
#include "ui/AdvancedPane.h"
#include "ui/CollectionPane.h"
#include "ui/HomePane.h"
#include "settings/VyrnSettingsStore.h"
#include "ui/SaveFailureBanner.h"
#include "ui/Theme.h"
#include "ui/WidgetKit.h"

using umbrascope::preview::FullscreenPreviewWindowController;
using umbrascope::preview::LivePreviewController;

namespace umbrascope::ui {

namespace {

using platform::qstr;

// Makes a flat toolbar button that stays icon-only when the text is empty. The scheme connection
// below has the button as its context object, so Qt drops it together with the button.
QToolButton* toolButton(const QString& objectName, const QString& icon, const QString& text, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(objectName);
    b->setIcon(theme::symbolIcon(icon, theme::primary(), 16));
    b->setIconSize({16, 16});
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setProperty("symbol", icon);
    // The icon is drawn in the scheme's ink; redraw it when the scheme changes.
    QObject::connect(&theme::Changes::shared(), &theme::Changes::schemeChanged, b,
                     [b, icon] { b->setIcon(theme::symbolIcon(icon, theme::primary(), 16)); });
    if (!text.isEmpty()) {
        b->setText(text);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    return b;
}

}  // namespace

// ---- Sidebar ----

SidebarRow::SidebarRow(SettingsTab tab, QWidget* parent) : QAbstractButton(parent), tab_(tab) {
    setObjectName(QStringLiteral("sidebar_") + qstr(rawValue(tab)));
    setText(qstr(label(tab)));
    setCheckable(true);
    // Exclusivity comes from SettingsSidebarView::showSelection, which sets each row's checked
    // state from the navigation; automatic grouping would be a second owner of that state.
    setAutoExclusive(false);
    setAttribute(Qt::WA_Hover);  // repaint the hover highlight
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(30);
    setFocusPolicy(Qt::StrongFocus);
}

// Draws the whole row without calling the base class, so a new visual state has to be painted
// here. The checked fill takes precedence over the hover fill.
void SidebarRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isChecked()) {
        p.setPen(Qt::NoPen);
        p.setBrush(theme::withOpacity(theme::accent(), 0.85));
        p.drawRoundedRect(QRectF(rect()), 6, 6);
    } else if (underMouse()) {
        p.setPen(Qt::NoPen);
        p.setBrush(theme::withOpacity(theme::primary(), 14 / 255.0));
        p.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    const QColor ink = isChecked() ? QColor(Qt::white) : theme::primary();
    // Rendered for the screen's pixel ratio, while positions stay in logical units: in a row 30
    // high the icon's top is (30 - 16) / 2 = 7.
    const QPixmap icon = theme::symbolPixmap(qstr(iconName(tab_)), ink, 16, devicePixelRatioF());
    p.drawPixmap(10, (height() - 16) / 2, icon);
    p.setPen(ink);
    p.setFont(font());
    // Text starts at 36: a margin of 10, the 16 of the icon and a gap of 10.
    p.drawText(rect().adjusted(36, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
}

SettingsSidebarView::SettingsSidebarView(SettingsNavigation& navigation, QWidget* parent)
    : QWidget(parent), navigation_(navigation) {
    setObjectName(QStringLiteral("sidebar"));
    // The width less the two side margins of 8 leaves 184, the width in SidebarRow's size hint.
    setFixedWidth(200);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 14, 8, 10);
    column->setSpacing(2);
    auto* heading = makeLabel(QStringLiteral("Umbrascope"), theme::weighted(theme::captionFont(), QFont::DemiBold),
                              theme::Ink::tertiary, this);
    heading->setContentsMargins(10, 0, 0, 6);
    column->addWidget(heading);
    for (SettingsTab tab : allCases<SettingsTab>()) {
        auto* row = new SidebarRow(tab, this);
        rows_[tab] = row;
        column->addWidget(row);
        connect(row, &QAbstractButton::clicked, this, [this, tab] {
            navigation_.setSelectedTab(tab);
            showSelection();  // a click on the selected row must not uncheck it
        });
        // The view sees each row's key presses before the button does, which lets eventFilter take
        // the arrows.
        row->installEventFilter(this);
    }
    auto* version = makeLabel(AppVersion::displayString(), theme::footnoteMonospaced(), theme::Ink::tertiary, this);
    version->setObjectName(QStringLiteral("versionRow"));
    version->setContentsMargins(6 + 4, 8 + 4, 6, 8);  // row insets: 4 on top, then the row's own padding
    version->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    column->addWidget(version);
    column->addStretch(1);
    connect(&navigation_, &SettingsNavigation::selectedTabChanged, this, &SettingsSidebarView::showSelection);
    // The signal reports later changes only, so the rows need this first call to show the present
    // selection.
    showSelection();
}

// Copies the navigation's selection into the rows. With no selection, comparing the empty optional
// with a tab is false for each row, so none is checked and none is a Tab stop.
void SettingsSidebarView::showSelection() {
    // Only the selected row is a Tab stop; the arrows reach the others.
    for (auto& [tab, row] : rows_) {
        const bool selected = navigation_.selectedTab() == tab;
        row->setChecked(selected);
        row->setFocusPolicy(selected ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

// Turns Up and Down on a row into a selection step. Returning true stops the button from also
// handling the arrow, which would move the focus on its own; other keys go on to the button.
bool SettingsSidebarView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && qobject_cast<SidebarRow*>(watched)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            step(key == Qt::Key_Up ? -1 : 1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SettingsSidebarView::step(int by) {
    const auto tabs = allCases<SettingsTab>();
    // With nothing selected, stepping starts from the screensaver tab, the same fallback the
    // detail pane uses.
    const SettingsTab current = navigation_.selectedTab().value_or(SettingsTab::screensaver);
    const auto at = static_cast<int>(std::find(tabs.begin(), tabs.end(), current) - tabs.begin());
    // The ends do not wrap. With four tabs, Down on the last gives 3 + 1 = 4, clamped back to 3,
    // and Up on the first gives -1, clamped to 0.
    const int next = std::clamp(at + by, 0, static_cast<int>(tabs.size()) - 1);
    const SettingsTab tab = tabs[static_cast<std::size_t>(next)];
    navigation_.setSelectedTab(tab);
    // Focus follows the selection so that the next arrow press reaches the newly selected row.
    rows_.at(tab)->setFocus(Qt::OtherFocusReason);
}

void SettingsSidebarView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), theme::sidebarBackground());
    p.setPen(theme::separator());
    p.drawLine(width() - 1, 0, width() - 1, height());
}

// ---- Detail ----

SettingsDetailView::SettingsDetailView(ui::Updater* updater, QWidget* parent)
    : QWidget(parent), updater_(updater) {
    setObjectName(QStringLiteral("detail"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
}

// Replaces the current pane with a new one for the tab. Only the collection's search text is
// carried over here; other state a pane should keep must live outside it.
void SettingsDetailView::setTab(SettingsTab tab) {
    if (pane_) {
        // Must be read before the old pane is given up, since collectionQuery_ is what the next
        // CollectionPane starts from.
        if (auto* collection = qobject_cast<CollectionPane*>(pane_.data())) collectionQuery_ = collection->searchText();
        // The old pane exists until the event loop runs again; hidden, it takes no room in the
        // layout beside its successor. Deletion is deferred because the switch can start inside
        // the pane's own creatureChosen signal, and deleting it at once would return into a
        // destroyed object.
        pane_->hide();
        pane_->deleteLater();
    }
    tab_ = tab;
    QWidget* pane = nullptr;
    switch (tab) {
        case SettingsTab::screensaver: pane = new HomePane(this); break;
        case SettingsTab::collection: {
            auto* collection = new CollectionPane(this);
            // Restored before creatureChosen is connected, so refilling the search cannot be
            // passed on as a choice.
            collection->setSearchText(collectionQuery_);
            connect(collection, &CollectionPane::creatureChosen, this, &SettingsDetailView::creatureChosen);
            pane = collection;
            break;
        }
        case SettingsTab::advanced: pane = new AdvancedPane(this); break;
        case SettingsTab::about: pane = new AboutPane(updater_, this); break;
    }
    pane_ = pane;
    // Adding the pane to the layout also gets it shown once the event loop runs, so no show() is
    // needed.
    layout()->addWidget(pane);
}

// ---- SettingsView ----

SettingsView::SettingsView(SettingsNavigation& navigation, ui::Updater* updater, QWidget* parent)
    : QWidget(parent), navigation_(navigation) {
    setObjectName(QStringLiteral("settingsView"));
    setMinimumSize(720, 540);
    auto* split = new QHBoxLayout(this);
    split->setContentsMargins(0, 0, 0, 0);
    split->setSpacing(0);
    sidebar_ = new SettingsSidebarView(navigation_, this);
    split->addWidget(sidebar_);

    auto* right = new QVBoxLayout();
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    auto* toolbar = new QWidget(this);
    toolbar->setObjectName(QStringLiteral("toolbar"));
    toolbar->setFixedHeight(48);
    auto* bar = new QHBoxLayout(toolbar);
    bar->setContentsMargins(12, 6, 14, 6);
    bar->setSpacing(4);
    back_ = toolButton(QStringLiteral("backButton"), QStringLiteral("chevron.left"), {}, toolbar);
    forward_ = toolButton(QStringLiteral("forwardButton"), QStringLiteral("chevron.right"), {}, toolbar);
    title_ = makeLabel({}, theme::weighted(theme::scaled(font(), 1.18), QFont::DemiBold), theme::Ink::primary, toolbar);
    title_->setObjectName(QStringLiteral("detailTitle"));
    title_->setContentsMargins(8, 0, 0, 0);
    auto* next = toolButton(QStringLiteral("toolbarNextButton"), QStringLiteral("forward.frame"), QStringLiteral("Next"), toolbar);
    next->setToolTip(QStringLiteral("Skip to next vyrn"));
    auto* fullscreen = toolButton(QStringLiteral("toolbarFullscreenButton"), QStringLiteral("arrow.up.left.and.arrow.down.right"),
                                  QStringLiteral("Fullscreen"), toolbar);
    fullscreen->setToolTip(QStringLiteral("Open fullscreen preview (Ctrl+F)"));
    bar->addWidget(back_);
    bar->addWidget(forward_);
    bar->addWidget(title_);
    bar->addStretch(1);
    bar->addWidget(next);
    bar->addWidget(fullscreen);
    right->addWidget(toolbar);
    auto* rule = new QWidget(this);
    // The theme's style sheet finds this widget by its object name; renaming it here alone would
    // lose the line's colour.
    rule->setObjectName(QStringLiteral("toolbarRule"));
    rule->setAttribute(Qt::WA_StyledBackground);
    rule->setFixedHeight(1);
    right->addWidget(rule);
    saveFailure_ = new ui::SaveFailureBanner(
        [] { return ui::lastSettingsSaveError(VyrnSettingsStore::shared()); }, this);
    auto* notices = new QHBoxLayout();
    notices->setContentsMargins(20, 10, 20, 0);
    notices->addWidget(saveFailure_);
    right->addLayout(notices);
    detail_ = new SettingsDetailView(updater, this);
    right->addWidget(detail_, 1);
    split->addLayout(right, 1);
    // Registered after saveFailure_ is set, because the callback uses it. The store is shared and
    // does not belong to this view, so the returned id is kept for the destructor.
    storeObserver_ = VyrnSettingsStore::shared().addObserver([this] { saveFailure_->refresh(); });

    back_->setAccessibleName(QStringLiteral("Back"));
    forward_->setAccessibleName(QStringLiteral("Forward"));
    // Alt+Left and Alt+Right step through the history, as in a browser.
    auto* backKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Left), this, this, &SettingsView::goBack);
    auto* forwardKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Right), this, this, &SettingsView::goForward);
    // Window scope lets the keys work wherever the focus is in the window. They do not depend on
    // the buttons being enabled, so goBack and goForward check their own bounds.
    backKey->setContext(Qt::WindowShortcut);
    forwardKey->setContext(Qt::WindowShortcut);
    connect(detail_, &SettingsDetailView::creatureChosen, this, &SettingsView::showChosenCreature);

    connect(back_, &QToolButton::clicked, this, &SettingsView::goBack);
    connect(forward_, &QToolButton::clicked, this, &SettingsView::goForward);
    connect(next, &QToolButton::clicked, this, [] { LivePreviewController::shared().showNext(); });
    connect(fullscreen, &QToolButton::clicked, this, [] { FullscreenPreviewWindowController::show(); });
    connect(&navigation_, &SettingsNavigation::selectedTabChanged, this, &SettingsView::selectionChanged);

    // Called directly and not through selectionChanged, so opening the view records nothing: the
    // history holds its one initial entry, and both history buttons start disabled.
    detail_->setTab(navigation_.selectedTab().value_or(SettingsTab::screensaver));
    updateToolbar();
}

// Runs before the child widgets are destroyed, so the store cannot call refresh on a banner that
// is gone.
SettingsView::~SettingsView() { VyrnSettingsStore::shared().removeObserver(storeObserver_); }

// The creature is shown on the Home preview; Back returns to the results.
void SettingsView::showChosenCreature(int index) {
    // The switch comes first because it builds the home pane the jump is meant for. It also goes
    // through recordNavigation, which is what lets Back return to the collection, where setTab
    // puts the saved query back.
    navigation_.setSelectedTab(SettingsTab::screensaver);
    // The new preview started on the saved position; a creature outside its pool is reached
    // by a jump.
    LivePreviewController::shared().jumpTo(index);
}

void SettingsView::selectionChanged() {
    const SettingsTab tab = navigation_.selectedTab().value_or(SettingsTab::screensaver);
    // Skips rebuilding when the tab is already shown, which would throw away the pane's state. The
    // pane pointer is null until the first pane is built and again if the pane is destroyed.
    if (tab != detail_->tab() || !detail_->pane()) detail_->setTab(tab);
    recordNavigation();
    updateToolbar();
}

// Appends the selected tab to the history and makes it the current entry. Moves made by goBack and
// goForward, and an empty selection, leave the history as it is.
void SettingsView::recordNavigation() {
    if (isHistoryNavigation_) return;
    const auto selection = navigation_.selectedTab();
    if (!selection) return;
    // Compared with the last entry, not the one being shown.
    if (!navigationHistory_.empty() && navigationHistory_.back() == *selection) return;
    // A new choice made after going back drops the forward entries. With screensaver, collection,
    // about and index 1, choosing advanced cuts the list to 2 entries and appends, giving
    // screensaver, collection, advanced and index 2.
    if (historyIndex_ < static_cast<int>(navigationHistory_.size()) - 1)
        navigationHistory_.resize(static_cast<std::size_t>(historyIndex_) + 1);
    navigationHistory_.push_back(*selection);
    historyIndex_ = static_cast<int>(navigationHistory_.size()) - 1;
}

// Shows the previous entry without altering the list. From index 2 of three entries it moves to 1,
// and Forward becomes available because 1 < 2.
void SettingsView::goBack() {
    if (historyIndex_ <= 0) return;
    isHistoryNavigation_ = true;
    // Moved before the tab is set, since the resulting selectionChanged refreshes the buttons from
    // this index.
    --historyIndex_;
    navigation_.setSelectedTab(navigationHistory_[static_cast<std::size_t>(historyIndex_)]);
    // The flag stays up until the event loop next runs, so it covers the signal raised by setting
    // the tab. With the view as context, the callback is dropped if the view is destroyed first.
    QTimer::singleShot(0, this, [this] { isHistoryNavigation_ = false; });
    updateToolbar();
}

// Mirror of goBack: stops at the last entry and raises the same flag around the change.
void SettingsView::goForward() {
    if (historyIndex_ >= static_cast<int>(navigationHistory_.size()) - 1) return;
    isHistoryNavigation_ = true;
    ++historyIndex_;
    navigation_.setSelectedTab(navigationHistory_[static_cast<std::size_t>(historyIndex_)]);
    QTimer::singleShot(0, this, [this] { isHistoryNavigation_ = false; });
    updateToolbar();
}

// Derives the buttons from the history position and the title from the detail, so it has to run
// after both are up to date.
void SettingsView::updateToolbar() {
    back_->setEnabled(historyIndex_ >= 1);
    forward_->setEnabled(historyIndex_ < static_cast<int>(navigationHistory_.size()) - 1);
    title_->setText(qstr(label(detail_->tab())));
}

}  // namespace umbrascope::ui
