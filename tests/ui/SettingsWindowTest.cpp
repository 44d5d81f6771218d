/*
 * Drives the real settings window with simulated clicks, keys and resizes, then reads back what
 * its widgets, its navigation history and the preview engine report. Each test calls
 * freshWindow(), which closes a window left from before, puts the selected section back to Home
 * and opens a new window through the shared controller. The controller, the selected section and
 * the settings store outlive a single test, so tests that change the store write the default
 * settings back at their end. Checks on the tab, the history text and the two arrow buttons
 * together pin down how navigation behaves.
 */
#include <QLabel>
#include <QComboBox>
#include <QLineEdit>
#include <QSet>
#include <QSlider>
#include <QToolButton>
#include <QtTest>

#include "preview/FullscreenPreviewWindow.h"
#include "preview/FullscreenPreviewWindowController.h"
#include "preview/LivePreviewController.h"
#include "preview/VyrnPreviewCanvas.h"
#include "ui/CollectionPane.h"
#include "ui/HomePane.h"
#include "ui/SettingsView.h"
#include "ui/SettingsWindow.h"
#include "ui/SettingsWindowController.h"
#include "ui/FocusRing.h"
#include "support/FaultInjection.h"
#include "ui/SaveFailureBanner.h"
#include "ui/UiTestSupport.h"
#include "ui/WidgetKit.h"

using namespace umbrascope;
using umbrascope::preview::FullscreenPreviewWindowController;
using umbrascope::ui::CollectionPane;
using umbrascope::ui::FormPane;
using umbrascope::ui::HomePane;
using umbrascope::ui::SearchResultRow;
using umbrascope::ui::SegmentedPicker;
using umbrascope::ui::SettingsNavigation;
using umbrascope::ui::SettingsTab;
using umbrascope::ui::SettingsView;
using umbrascope::ui::SettingsWindow;
using umbrascope::ui::SettingsWindowController;
using umbrascope::ui::SidebarRow;

namespace {

// Widgets the user sees and works with: controls and texts, not the containers around them.
bool isLeaf(const QWidget* w) {
    // qobject_cast follows inheritance, so tool buttons, sidebar rows and search result rows all
    // count through QAbstractButton and need no entry of their own. A new kind of control outside
    // these base classes has to be added here, or reflowsAtTheMinimumSize() passes over it.
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLabel*>(w) ||
           qobject_cast<const QSlider*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const SegmentedPicker*>(w);
}

// The result is dereferenced without a check, so the text must be the raw value of a tab, such as
// "collection". The step markers <back> and <forward> have to be sorted out before this call.
SettingsTab tabNamed(const QString& raw) { return *fromRaw<SettingsTab>(raw.toStdString()); }

// One joined string lets a single comparison cover entries, order and length, and a failure prints
// the whole history, as in "screensaver,collection,advanced".
QString historyText(const SettingsView& view) {
    QStringList names;
    for (SettingsTab t : view.navigationHistory()) names << QString::fromUtf8(rawValue(t).data());
    return names.join(QLatin1Char(','));
}

}  // namespace

// QtTest runs the private slots in the order they are declared. A slot ending in _data fills the
// table for the slot of the same name, which then runs once per row, with cleanup() after each
// row.
class SettingsWindowTest : public QObject {
    Q_OBJECT

    SettingsWindow* window() { return SettingsWindowController::shared(); }
    // Asks the controller anew on each call, because tests close the window and open another. It
    // dereferences window(), so it may only be used while a window is open, and a reference kept
    // across a close is stale.
    SettingsView& view() { return *window()->view(); }
    // The lookup goes by object name, so renaming a button in the window makes this return null.
    QToolButton* button(const char* name) { return window()->findChild<QToolButton*>(QString::fromLatin1(name)); }

    // A failed QVERIFY returns from this helper only: the test is marked as failed, but the
    // calling test function carries on with its next line.
    void click(QAbstractButton* b) {
        QVERIFY(b);
        QTest::mouseClick(b, Qt::LeftButton);
        // Lets work that the click queued run before the caller looks at the result.
        QCoreApplication::processEvents();
    }
    void clickSidebar(SettingsTab tab) { click(view().sidebar()->row(tab)); }

    // A new window on Home, the way the application opens it.
    void freshWindow() {
        // The old window has to be gone first, because show() reuses an open one and its history
        // would carry over into the next test. showWithTabWhileClosedOpensOnItWithAFreshHistory()
        // checks that shared() is null after this close and the event run.
        if (window()) window()->close();
        QCoreApplication::processEvents();
        // The selected section outlives the window, so without this line a test would start on the
        // section where the last one stopped. It is set while no window is open, so that no window
        // can record it as a step.
        SettingsNavigation::shared().setSelectedTab(SettingsTab::screensaver);
        SettingsWindowController::show();
        QVERIFY(QTest::qWaitForWindowExposed(window()));
    }

private slots:
    // Runs once before the first test, not before each one. A test that changes the store must
    // therefore restore it itself.
    void initTestCase() {
        test::applyTheme();
        test::resetStore();
    }
    // Runs after each test and each data row, also after a failed one. It closes the fullscreen
    // preview that toolbarNextAndFullscreen() opens; the settings window is left for freshWindow()
    // to close.
    void cleanup() {
        if (auto* fs = FullscreenPreviewWindowController::current()) fs->close();
        QCoreApplication::processEvents();
    }

    void firstWindow() {
        freshWindow();
        QCOMPARE(window()->windowTitle(), QStringLiteral("Umbrascope"));
        QCOMPARE(window()->minimumSize(), QSize(720, 540));
        QVERIFY(view().sidebar()->row(SettingsTab::screensaver)->isChecked());
        QVERIFY(!view().sidebar()->row(SettingsTab::collection)->isChecked());
        // The history holds one entry at index 0, so there is nothing to go to on either side.
        QVERIFY(!button("backButton")->isEnabled());
        QVERIFY(!button("forwardButton")->isEnabled());
        QCOMPARE(historyText(view()), QStringLiteral("screensaver"));
        QVERIFY(qobject_cast<HomePane*>(view().detail()->pane()));
        QCOMPARE(window()->findChild<QLabel*>(QStringLiteral("detailTitle"))->text(), QStringLiteral("Screensaver"));
        // No version information in this test program: the fallbacks.
        QCOMPARE(window()->findChild<QLabel*>(QStringLiteral("versionRow"))->text(), QStringLiteral("v1.1.0 (3)"));
        QCOMPARE(view().sidebar()->width(), 200);
        QStringList titles;
        for (SettingsTab t : allCases<SettingsTab>()) titles << view().sidebar()->row(t)->text();
        // Comparing lists checks the order of the tabs as well as their titles, so adding or
        // moving a tab means changing this line.
        QCOMPARE(titles, QStringList({"Screensaver", "Collection", "Advanced", "About"}));
    }

    void history_data() {
        QTest::addColumn<QStringList>("steps");  // a section to click, or <back> / <forward>
        QTest::addColumn<QString>("history");
        // Zero-based position in the history. It can point at a different section from the one
        // shown, which is why "shown" has a column of its own.
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("backEnabled");
        QTest::addColumn<bool>("forwardEnabled");

        QTest::newRow("two selections") << QStringList{"collection", "advanced"}
                                        << "screensaver,collection,advanced" << 2 << "advanced" << true << false;
        QTest::newRow("back shows the previous section") << QStringList{"collection", "advanced", "<back>"}
                                                         << "screensaver,collection,advanced" << 1 << "collection"
                                                         << true << true;
        // Back moves from index 2 to 1, on collection. Selecting about then cuts off advanced
        // behind it and appends about, so the history has three entries again and the index is 2.
        QTest::newRow("a selection after going back drops the forward part")
            << QStringList{"collection", "advanced", "<back>", "about"} << "screensaver,collection,about" << 2
            << "about" << true << false;
        // The second click finds collection already selected, so the index stays at 1 and no
        // duplicate entry appears.
        QTest::newRow("the selected section again adds nothing")
            << QStringList{"collection", "collection"} << "screensaver,collection" << 1 << "collection" << true << false;
        // Two steps back lead to index 0. The new selection, advanced, equals the last entry, so
        // nothing is cut off or appended and the index stays 0 while advanced is shown. The
        // buttons follow the index: back is disabled and forward enabled.
        QTest::newRow("a selection equal to the last entry records nothing")
            << QStringList{"collection", "advanced", "<back>", "<back>", "advanced"}
            << "screensaver,collection,advanced" << 0 << "advanced" << false << true;
        // Forward counts from the index, not from the section shown: it goes from 0 to 1 and shows
        // collection, although advanced was on screen.
        QTest::newRow("forward from there still leads to the second entry")
            << QStringList{"collection", "advanced", "<back>", "<back>", "advanced", "<forward>"}
            << "screensaver,collection,advanced" << 1 << "collection" << true << true;
        QTest::newRow("back then forward") << QStringList{"collection", "<back>", "<forward>"}
                                           << "screensaver,collection" << 1 << "collection" << true << false;
        // The back button is disabled here, and QAbstractButton::click() does nothing on a
        // disabled button.
        QTest::newRow("back at the start does nothing")
            << QStringList{"<back>"} << "screensaver" << 0 << "screensaver" << false << false;
    }

    void history() {
        QFETCH(QStringList, steps);
        QFETCH(QString, history);
        QFETCH(int, index);
        QFETCH(QString, shown);
        QFETCH(bool, backEnabled);
        QFETCH(bool, forwardEnabled);
        // Each data row needs a new window, since the expected histories all start with the single
        // entry screensaver.
        freshWindow();
        for (const QString& step : steps) {
            if (step == QLatin1String("<back>")) button("backButton")->click();
            else if (step == QLatin1String("<forward>")) button("forwardButton")->click();
            else clickSidebar(tabNamed(step));
            QCoreApplication::processEvents();
        }
        QCOMPARE(historyText(view()), history);
        QCOMPARE(view().historyIndex(), index);
        // The detail pane and the sidebar are separate widgets, so both are asked: going back must
        // change the pane and also move the checked row.
        QCOMPARE(view().detail()->tab(), tabNamed(shown));
        QVERIFY(view().sidebar()->row(tabNamed(shown))->isChecked());
        QCOMPARE(button("backButton")->isEnabled(), backEnabled);
        QCOMPARE(button("forwardButton")->isEnabled(), forwardEnabled);
    }

    void showWithTabWhileOpenRecordsIt() {
        freshWindow();
        SettingsWindow* before = window();
        SettingsWindowController::show(SettingsTab::about);
        // The same pointer shows that the open window was reused; a second window would also have
        // started a new history.
        QCOMPARE(window(), before);
        QCOMPARE(historyText(view()), QStringLiteral("screensaver,about"));
        QCOMPARE(view().detail()->tab(), SettingsTab::about);
    }

    void showWithTabWhileClosedOpensOnItWithAFreshHistory() {
        freshWindow();
        window()->close();
        QCoreApplication::processEvents();
        QVERIFY(!window());
        SettingsWindowController::show(SettingsTab::about);
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        QCOMPARE(view().detail()->tab(), SettingsTab::about);
        // The single history entry is screensaver although about is on screen, so the section
        // shown and the current history entry differ from the start here.
        QCOMPARE(historyText(view()), QStringLiteral("screensaver"));
    }

    void reopeningKeepsTheSectionButNotTheHistory() {
        freshWindow();
        clickSidebar(SettingsTab::collection);
        clickSidebar(SettingsTab::advanced);
        window()->close();
        QCoreApplication::processEvents();
        SettingsWindowController::show();
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        QCOMPARE(view().detail()->tab(), SettingsTab::advanced);
        QVERIFY(view().sidebar()->row(SettingsTab::advanced)->isChecked());
        // Before the close the history had three entries with the index on the last, so back would
        // be enabled if the history had survived.
        QVERIFY(!button("backButton")->isEnabled());
        QVERIFY(!button("forwardButton")->isEnabled());
    }

    void searchSurvivesLeavingTheCollection() {
        freshWindow();
        clickSidebar(SettingsTab::collection);
        auto* field = window()->findChild<QLineEdit*>(QStringLiteral("searchField"));
        QVERIFY(field);
        QTest::keyClicks(field, QStringLiteral("fri"));
        clickSidebar(SettingsTab::about);
        clickSidebar(SettingsTab::collection);
        QCoreApplication::processEvents();
        // The pane is fetched again after coming back instead of reading the old field pointer,
        // since a change of section may replace the pane and its children.
        auto* pane = qobject_cast<CollectionPane*>(view().detail()->pane());
        QVERIFY(pane);
        QCOMPARE(pane->searchText(), QStringLiteral("fri"));
    }

    void toolbarNextAndFullscreen() {
        freshWindow();
        QCOMPARE(button("toolbarNextButton")->text(), QStringLiteral("Next"));
        QCOMPARE(button("toolbarNextButton")->toolTip(), QStringLiteral("Skip to next vyrn"));
        auto* preview = window()->findChild<VyrnPreviewCanvas*>(QStringLiteral("homePreview"));
        QVERIFY(preview);
        VyrnFourierEngine& engine = preview->canvas().engine();
        // With fewer than two shapes there is no other one to move on to, so the test is skipped
        // rather than failed.
        if (engine.dataset().count < 2) QSKIP("needs the shipped shape library");
        // Read before the click, because the expected target is worked out from the shape shown at
        // that moment. The check relies on computeNextIndex() giving the same answer when it is
        // asked again for the same index.
        const int from = engine.currentIndex();
        click(button("toolbarNextButton"));
        // Directly after the click the engine is still between two shapes, so the target is read
        // from nextIndexValue() and not from currentIndex().
        QVERIFY(engine.isMorphing());
        QCOMPARE(engine.nextIndexValue(), engine.computeNextIndex(from));

        // Checked before the click so that the check after it can only pass because the button
        // opened the preview.
        QVERIFY(!FullscreenPreviewWindowController::current());
        click(button("toolbarFullscreenButton"));
        QVERIFY(FullscreenPreviewWindowController::current());
    }

    void keyboardNavigation() {
        freshWindow();
        SidebarRow* home = view().sidebar()->row(SettingsTab::screensaver);
        home->setFocus(Qt::TabFocusReason);
        QTest::keyClick(home, Qt::Key_Down);
        // Focus moves along with the selection, so the second key goes to whichever row has focus
        // now and not to the Home row again.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(view().detail()->tab(), SettingsTab::advanced);
        QCOMPARE(QApplication::focusWidget(), view().sidebar()->row(SettingsTab::advanced));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QCOMPARE(view().detail()->tab(), SettingsTab::collection);
        // Every arrow key step counts as a selection. Down, Down, Up leaves four entries with the
        // index at 3.
        QCOMPARE(historyText(view()), QStringLiteral("screensaver,collection,advanced,collection"));
        // Only the selected row is a Tab stop.
        QVERIFY(view().sidebar()->row(SettingsTab::collection)->focusPolicy() & Qt::TabFocus);
        // The focus policy is a set of flags, so the Tab bit is tested by itself; other ways to
        // take focus stay open to the row.
        QVERIFY(!(view().sidebar()->row(SettingsTab::about)->focusPolicy() & Qt::TabFocus));

        // From index 3, Alt+Left goes to 2 (advanced) and then to 1 (collection), and Alt+Right
        // returns to 2. The shortcuts move through the history without adding entries.
        QTest::keyClick(window(), Qt::Key_Left, Qt::AltModifier);
        QCoreApplication::processEvents();
        QCOMPARE(view().detail()->tab(), SettingsTab::advanced);
        QTest::keyClick(window(), Qt::Key_Left, Qt::AltModifier);
        QCoreApplication::processEvents();
        QCOMPARE(view().detail()->tab(), SettingsTab::collection);
        QTest::keyClick(window(), Qt::Key_Right, Qt::AltModifier);
        QCoreApplication::processEvents();
        QCOMPARE(view().detail()->tab(), SettingsTab::advanced);
        QCOMPARE(view().historyIndex(), 2);
    }

    // Tab walks through every control; each shows the one ring, just outside its edges.
    void focusRingOnEveryFocusableControl_data() {
        QTest::addColumn<QString>("tab");
        for (const char* t : {"screensaver", "collection", "advanced", "about"}) QTest::newRow(t) << t;
    }
    void focusRingOnEveryFocusableControl() {
        QFETCH(QString, tab);
        ui::FocusRing& ring = ui::FocusRing::install();
        freshWindow();
        clickSidebar(tabNamed(tab));
        // QApplication::focusWidget() is null while no window of the program is active, so the
        // walk cannot start earlier.
        QVERIFY(QTest::qWaitForWindowActive(window()));
        // setFocus() has no effect on a widget that already has focus. Clearing it first makes the
        // next call deliver a real focus change with the Tab reason, which the ring depends on.
        if (QWidget* clicked = QApplication::focusWidget()) clicked->clearFocus();
        view().sidebar()->row(tabNamed(tab))->setFocus(Qt::TabFocusReason);
        QSet<QString> kinds;
        QSet<QWidget*> seen;
        // The walk normally ends when Tab comes back to a widget already seen. The limit of 80
        // only keeps a chain that does not close from running on endlessly.
        for (int i = 0; i < 80; ++i) {
            QWidget* focused = QApplication::focusWidget();
            QVERIFY(focused);
            if (seen.contains(focused)) break;  // round the whole window
            seen.insert(focused);
            QCOMPARE(ring.target(), focused);
            // Keep the control in view, as the scroll area does for the keyboard, then look.
            if (auto* pane = qobject_cast<QScrollArea*>(view().detail()->pane());
                pane && pane->widget()->isAncestorOf(focused))
                pane->ensureWidgetVisible(focused, 8, 8);
            QCoreApplication::processEvents();
            const QImage shot = window()->grab().toImage();
            const QRect r(focused->mapTo(window(), QPoint(0, 0)), focused->size());
            // Samples two pixels above the middle of the top edge. The position is in logical
            // pixels but the image is in device pixels, hence the factor: at a ratio of 2, the
            // point (100, 48) is read at (200, 96).
            const QColor above = shot.pixelColor(QPoint(r.center().x(), r.top() - 2) * shot.devicePixelRatio());
            const QColor want = ui::theme::focusRing();
            // The differences of the three channels are added up. Being off by 15 in each gives 45
            // and passes; 20 in each gives 60 and fails. This leaves room for smoothing at the
            // ring's edge.
            QVERIFY2(std::abs(above.red() - want.red()) + std::abs(above.green() - want.green()) +
                             std::abs(above.blue() - want.blue()) < 60,
                     qPrintable(QStringLiteral("%1 (%2): %3").arg(focused->objectName(), focused->metaObject()->className(),
                                                                   above.name())));
            kinds.insert(QString::fromLatin1(focused->metaObject()->className()));
            QTest::keyClick(focused, Qt::Key_Tab);
        }
        // Shows that the walk really left the sidebar and reached the toolbar; without these two
        // checks a Tab chain stuck on one row would pass.
        QVERIFY(kinds.contains(QStringLiteral("umbrascope::ui::SidebarRow")));
        QVERIFY(kinds.contains(QStringLiteral("QToolButton")));
        // A click gives no ring to a button.
        QAbstractButton* next = button("toolbarNextButton");
        QTest::mouseClick(next, Qt::LeftButton);
        // Focus is set by hand with the mouse reason, so the check holds whether or not the
        // button's focus policy lets a click take focus.
        next->setFocus(Qt::MouseFocusReason);
        QVERIFY(!ring.target());
    }

    // At the minimum size nothing is cut off: every control lies inside the pane's viewport
    // (reached by scrolling down, never sideways) and gets at least the width it needs.
    void reflowsAtTheMinimumSize_data() {
        QTest::addColumn<QString>("tab");
        for (const char* t : {"screensaver", "collection", "advanced", "about"}) QTest::newRow(t) << t;
    }
    void reflowsAtTheMinimumSize() {
        QFETCH(QString, tab);
        // Every conditional row shown.
        VyrnSettings all = VyrnSettings::defaultSettings();
        all.colorMode = ColorMode::custom;
        all.backgroundMode = BackgroundMode::custom;
        all.glowEnabled = true;
        all.showName = true;
        // Stored before the window is opened, so the panes start out with these rows.
        VyrnSettingsStore::shared().setSettings(all);
        freshWindow();
        window()->resize(720, 540);
        clickSidebar(tabNamed(tab));
        QCoreApplication::processEvents();
        auto* pane = qobject_cast<QScrollArea*>(view().detail()->pane());
        QVERIFY(pane);
        if (tab == QLatin1String("collection")) {
            // Also measures the pane while a search is active, not just its plain list.
            qobject_cast<CollectionPane*>(pane)->setSearchText(QStringLiteral("ko"));
            QCoreApplication::processEvents();
        }
        // Contents that need more room would push the window beyond the requested size, and the
        // widths below would then be measured in a window that is too large.
        QCOMPARE(window()->size(), QSize(720, 540));
        const int viewportWidth = pane->viewport()->width();
        int checked = 0;
        for (QWidget* w : pane->widget()->findChildren<QWidget*>()) {
            // isVisibleTo() is also true for controls scrolled out of view, which must be measured
            // too; only hidden ones drop out. Children of a line edit are its own inner parts and
            // are skipped.
            if (!w->isVisibleTo(pane) || !isLeaf(w) || qobject_cast<QLineEdit*>(w->parentWidget())) continue;
            const QPoint at = w->mapTo(pane->viewport(), QPoint(0, 0));
            const QString name = QStringLiteral("%1 %2 at %3+%4").arg(QString::fromLatin1(w->metaObject()->className()),
                                                                        w->objectName()).arg(at.x()).arg(w->width());
            // Only the horizontal position counts, because scrolling down is allowed. In a
            // viewport 500 wide, a control at 20 with width 480 just fits, while one of 481 fails.
            QVERIFY2(at.x() >= 0 && at.x() + w->width() <= viewportWidth, qPrintable(name));
            const auto* label = qobject_cast<const QLabel*>(w);
            // A label with word wrap may be narrower than its hint, since it breaks into more
            // lines instead of being cut off.
            if (!(label && label->wordWrap()))
                QVERIFY2(w->width() >= w->minimumSizeHint().width(), qPrintable(name));
            ++checked;
        }
        // Keeps the test from passing because the loop found nothing to measure.
        QVERIFY(checked > 10);
        VyrnSettingsStore::shared().setSettings(VyrnSettings::defaultSettings());
    }

    void wideWindowsKeepAReadableWidth() {
        freshWindow();
        window()->resize(2200, 900);
        clickSidebar(SettingsTab::advanced);
        QCoreApplication::processEvents();
        auto* pane = qobject_cast<FormPane*>(view().detail()->pane());
        QVERIFY(pane);
        QWidget* content = pane->content();
        QCOMPARE(content->width(), FormPane::kMaxContentWidth);
        const int left = content->x();
        const int right = pane->widget()->width() - content->x() - content->width();
        // An odd remainder cannot be split evenly: 301 spare pixels give margins of 150 and 151,
        // so a difference of one is accepted.
        QVERIFY(std::abs(left - right) <= 1);
        // A slider's value sits beside it, not across the window.
        auto* row = window()->findChild<QWidget*>(QStringLiteral("speedSlider"));
        // Maps the right edge of the row into the content's coordinates, which requires the
        // content to be an ancestor of the row.
        QVERIFY(row->mapTo(content, QPoint(row->width(), 0)).x() <= content->width());
    }

    // A search result becomes the creature the Home preview shows, in or out of the pool.
    void searchResultShowsTheCreatureOnHome_data() {
        QTest::addColumn<bool>("inPool");
        QTest::newRow("in the pool: the new preview starts on it") << true;
        QTest::newRow("outside the pool: the preview morphs to it") << false;
    }
    void searchResultShowsTheCreatureOnHome() {
        QFETCH(bool, inPool);
        const VyrnDataset& library = VyrnDataset::shared();
        if (library.count < 100) QSKIP("needs the shipped shape library");
        VyrnSettings favourites = VyrnSettings::defaultSettings();
        favourites.poolMode = PoolMode::popular;
        VyrnSettingsStore::shared().setSettings(favourites);
        // Built from the same mode and generations as the stored settings, so membership here
        // matches what the preview goes by.
        const auto pool = library.buildPool(PoolMode::popular, favourites.selectedGenerations);
        std::int64_t index = -1;
        // Walks from the end and stops at the first index whose membership fits the data row,
        // because index is then no longer negative. If the last entry is outside the pool and the
        // row asks for that, it is taken at once.
        for (std::int64_t i = library.count - 1; i >= 0 && index < 0; --i)
            if (pool.contains(i) == inPool) index = i;
        QVERIFY(index >= 0);
        const VyrnItem& item = library.items[static_cast<std::size_t>(index)];

        freshWindow();
        clickSidebar(SettingsTab::collection);
        auto* field = window()->findChild<QLineEdit*>(QStringLiteral("searchField"));
        QTest::keyClicks(field, CollectionPane::numberText(item.id));
        // The row is named after the position in the library, while the text typed is the
        // creature's number; the two must not be mixed up.
        auto* row = window()->findChild<SearchResultRow*>(QStringLiteral("searchRow_%1").arg(index));
        QVERIFY(row);
        click(row);
        QCOMPARE(view().detail()->tab(), SettingsTab::screensaver);
        QCOMPARE(historyText(view()), QStringLiteral("screensaver,collection,screensaver"));
        // Searched inside the current pane, which is the Home pane opened by the click, not in the
        // whole window.
        auto* preview = view().detail()->pane()->findChild<VyrnPreviewCanvas*>(QStringLiteral("homePreview"));
        QVERIFY(preview);
        VyrnFourierEngine& engine = preview->canvas().engine();
        if (inPool) {
            QCOMPARE(engine.currentIndex(), int(index));
            QVERIFY(!engine.isMorphing());
        } else {
            QVERIFY(engine.isMorphing());
            QCOMPARE(engine.nextIndexValue(), int(index));
        }
        // Back returns to the results.
        QTest::keyClick(window(), Qt::Key_Left, Qt::AltModifier);
        QCoreApplication::processEvents();
        QVERIFY(window()->findChild<SearchResultRow*>(QStringLiteral("searchRow_%1").arg(index)));
        VyrnSettingsStore::shared().setSettings(VyrnSettings::defaultSettings());
    }

    // One line, not a dialog: the cause and the path while saves fail, gone after a good one.
    void saveFailureBannerShowsAndClears() {
        std::optional<Error> failure;
        QWidget host;
        // The host owns the banner and deletes it. It is declared after failure and so destroyed
        // first, which keeps the captured reference valid for the banner's whole life. The banner
        // learns of a change only when refresh() is called.
        auto& banner = *new ui::SaveFailureBanner([&failure] { return failure; }, &host);
        host.show();
        QVERIFY(banner.isHidden());
        failure = Error::posix(ENOSPC, "Could not write", "/home/u/.config/org.umbrascope.saver.plist");
        banner.refresh();
        // isVisible() is true only if the parent is shown as well, which is why the host is shown
        // first; isHidden() looks at the banner alone.
        QVERIFY(banner.isVisible());
        QVERIFY(banner.text().contains(QStringLiteral("/home/u/.config/org.umbrascope.saver.plist")));
        QVERIFY(banner.text().contains(QString::fromStdString(std::generic_category().message(ENOSPC))));
        failure.reset();
        banner.refresh();
        QVERIFY(banner.isHidden());
        // The window carries one, hidden while saves succeed.
        freshWindow();
        QVERIFY(view().saveFailure());
        QVERIFY(view().saveFailure()->isHidden());
    }

    // The window's line follows the store: a real write failing with a full disk shows it,
    // naming the file and the reason; the next good save takes it away.
    void saveFailureOfTheStoreReachesTheWindow() {
        freshWindow();
        auto& store = VyrnSettingsStore::shared();
        auto* banner = view().saveFailure();
        {
            // The fault covers this block only, so the update after it can write again.
            test::InjectedFault full("write", ENOSPC);
            store.update([](VyrnSettings& s) { s.speed = 2.25; });
            // No events are processed in between, so the store has to report the failure before
            // update() returns.
            QVERIFY(banner->isVisible());
            QVERIFY(banner->text().contains(QString::fromStdString(std::generic_category().message(ENOSPC))));
            QVERIFY(banner->text().contains(QStringLiteral(".plist")) || banner->text().contains(QStringLiteral(".json")));
        }
        store.update([](VyrnSettings& s) { s.speed = 1.5; });
        QVERIFY(banner->isHidden());
        store.setSettings(VyrnSettings::defaultSettings());
    }

    void rememberedFrame() {
        freshWindow();
        window()->resize(910, 705);
        QCoreApplication::processEvents();
        window()->close();
        QCoreApplication::processEvents();
        SettingsWindowController::show();
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        QCOMPARE(window()->size(), QSize(910, 705));
        // Asks for less than the minimum, and Qt raises the size to 720 by 540. The size is
        // remembered from window to window, so a test that depends on one has to set it itself.
        window()->resize(100, 100);  // never below the minimum
        QCOMPARE(window()->size(), QSize(720, 540));
    }
};

// Supplies main() with a QApplication. The class is declared in this source file and not in a
// header, so its moc output has to be included after it.
QTEST_MAIN(SettingsWindowTest)
#include "SettingsWindowTest.moc"
