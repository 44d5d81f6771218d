/*
 * Drives one app delegate through launch, menus, tab switching, close and reopen, and the preview
 * shortcuts, with key presses and clicks sent to the real settings window. The delegate is built
 * once in initTestCase() and shared, and Qt Test runs the slots in declaration order, so each test
 * starts from the tab and window the one before it left. For that reason the tests that switch
 * tabs go back to the screensaver tab at their end. After each test cleanup() closes a fullscreen
 * preview and lifts the pause, but does not touch the tab.
 */
#include <QMenuBar>
#include <QPushButton>
#include <QSet>
#include <QtTest>

#include "app/UmbrascopeApp.h"
#include "app/UpdaterManager.h"
#include "preview/FullscreenPreviewWindow.h"
#include "preview/FullscreenPreviewWindowController.h"
#include "preview/LivePreviewController.h"
#include "preview/VyrnPreviewCanvas.h"
#include "ui/SettingsView.h"
#include "ui/SettingsWindow.h"
#include "ui/SettingsWindowController.h"
#include "ui/UiTestSupport.h"

using namespace umbrascope;
using umbrascope::app::UmbrascopeAppDelegate;
using umbrascope::app::UpdaterManager;
using umbrascope::preview::FullscreenPreviewWindowController;
using umbrascope::preview::LivePreviewController;
using umbrascope::ui::SettingsTab;
using umbrascope::ui::SettingsWindow;
using umbrascope::ui::SettingsWindowController;

namespace {

// A menu text as shown: "&&" is an ampersand, a single "&" marks the mnemonic.
QString shown(QString text) {
    // A doubled ampersand is parked as \x01 first, or the removal of single ones would take it
    // too: "&Download && Media" becomes "Download & Media".
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    return text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
}

// The mnemonic letter of a menu text, lower-cased, or nothing.
QChar mnemonic(const QString& text) {
    // Stopping one short of the end keeps text[i + 1] in range, so a lone "&" at the very end
    // counts as no mnemonic. In "A && &B" the pair is skipped and the result is 'b'.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&')) continue;
        if (text[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        // Lower case makes "&S" and "&s" clash in the uniqueness checks of menus().
        return text[i + 1].toLower();
    }
    return {};
}

}  // namespace

class AppDelegateTest : public QObject {
    Q_OBJECT

    std::unique_ptr<UmbrascopeAppDelegate> delegate;

    // Asked for anew on each call, since shared() is null once the window has closed; don't keep
    // the pointer across a close.
    SettingsWindow* window() { return SettingsWindowController::shared(); }
    SettingsTab shownTab() { return window()->view()->detail()->tab(); }
    // Needs an open window that holds a "homePreview" canvas, because neither lookup is checked
    // for null.
    VyrnFourierEngine& homeEngine() {
        return window()->findChild<VyrnPreviewCanvas*>(QStringLiteral("homePreview"))->canvas().engine();
    }

private slots:
    // Theme and store are set up before the delegate exists, so it starts from a known state. The
    // updater is checked before launch as well, which ties its later started state to
    // applicationDidFinishLaunching().
    void initTestCase() {
        test::applyTheme();
        test::resetStore();
        QApplication::setQuitOnLastWindowClosed(false);  // as the program runs
        delegate = std::make_unique<UmbrascopeAppDelegate>();
        QVERIFY(!delegate->updaterManager().isStarted());
        delegate->applicationDidFinishLaunching();
        // Shortcuts only work in an active window, so no test may send keys before this.
        QVERIFY(QTest::qWaitForWindowActive(window()));
    }
    void cleanupTestCase() {
        if (window()) window()->close();
        delegate.reset();
    }
    // Runs after a failed test too, so a preview left open or paused cannot upset the next one.
    // The events that closing posts are handled here, before that test begins.
    void cleanup() {
        if (auto* fs = FullscreenPreviewWindowController::current()) fs->close();
        LivePreviewController::shared().setPaused(false);
        QCoreApplication::processEvents();
    }

    // Has to stay the first test: the later ones change the tab that launch is expected to show.
    void launchOpensHomeWithTheUpdaterStarted() {
        QCOMPARE(shownTab(), SettingsTab::screensaver);
        QVERIFY(delegate->updaterManager().isStarted());
        QVERIFY(!delegate->updaterManager().canCheckForUpdates());
        // Closing the last window ends the program here; the screen saver runs on its own.
        QVERIFY(delegate->applicationShouldTerminateAfterLastWindowClosed());
    }

    void menus_data() {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QStringList>("items");  // title | shortcut, "-" for a separator
        // No update items (the package manager updates), no Hide Others / Show All; About and the
        // maker's pages under Help.
        QTest::newRow("application") << "applicationMenu"
                                     << QStringList{"Settings\u2026|Ctrl+,", "-", "Hide Umbrascope|Ctrl+H", "-",
                                                    "Quit Umbrascope|Ctrl+Q"};
        QTest::newRow("view") << "viewMenu"
                              << QStringList{"Fullscreen Preview|Ctrl+F", "Next Silhouette|Ctrl+]",
                                             "Previous Silhouette|Ctrl+[", "Pause / Resume|Ctrl+P"};
        QTest::newRow("window") << "windowMenu" << QStringList{"Close|Ctrl+W", "Minimize|Ctrl+M"};
        QTest::newRow("help") << "helpMenu"
                              << QStringList{"About Umbrascope|", "-", "Download & Media Kit|", "Play Web Version|",
                                             "More Experiments at umbrascope.app|"};
    }
    // Runs once for each row of menus_data(). The menu is found by object name, so its visible
    // title is checked separately, through the menu bar below.
    void menus() {
        QFETCH(QString, menu);
        QFETCH(QStringList, items);
        QMenu* found = nullptr;
        for (QMenu* m : delegate->menus())
            if (m->objectName() == menu) found = m;
        QVERIFY(found);
        QStringList actual;
        // Builds the same "title|shortcut" form as the data rows. PortableText spells a shortcut
        // the same way in every locale, such as "Ctrl+Q"; an action without one ends in the bare
        // bar.
        for (QAction* a : found->actions())
            actual << (a->isSeparator() ? QStringLiteral("-")
                                        : shown(a->text()) + QLatin1Char('|') +
                                              a->shortcut().toString(QKeySequence::PortableText));
        QCOMPARE(actual, items);
        // Every item has a mnemonic of its own within its menu.
        QSet<QChar> letters;
        for (QAction* a : found->actions()) {
            if (a->isSeparator()) continue;
            const QChar letter = mnemonic(a->text());
            QVERIFY2(!letter.isNull(), qPrintable(a->text()));
            QVERIFY2(!letters.contains(letter), qPrintable(a->text()));
            letters.insert(letter);
        }
        // The window's menu bar carries the menus in order, each with its own mnemonic.
        QStringList bar;
        QSet<QChar> barLetters;
        for (QAction* a : window()->menuBar()->actions()) {
            bar << shown(a->text());
            QVERIFY(!mnemonic(a->text()).isNull());
            barLetters.insert(mnemonic(a->text()));
        }
        QCOMPARE(bar, (QStringList{"Umbrascope", "View", "Window", "Help"}));
        // A set drops duplicates, so its size equals the number of titles only if no two menus
        // share a letter.
        QCOMPARE(barLetters.size(), bar.size());
    }

    // Each UpdaterManager() is a new object that can know the value only from storage. Both true
    // and false are tried, so a fixed default could not pass.
    void automaticCheckPreferenceOutlivesTheManager() {
        UpdaterManager updates;
        updates.setAutomaticChecksEnabled(true);
        QVERIFY(UpdaterManager().automaticChecksEnabled());  // a later run reads it back
        updates.setAutomaticChecksEnabled(false);
        QVERIFY(!UpdaterManager().automaticChecksEnabled());
    }

    // Opening the settings must bring up the window without resetting its tab; only the click on
    // the sidebar row leaves About.
    void aboutThenSettingsKeepsAbout() {
        delegate->action(QStringLiteral("openAbout"))->trigger();
        QCOMPARE(shownTab(), SettingsTab::about);
        delegate->action(QStringLiteral("openSettings"))->trigger();
        QCOMPARE(shownTab(), SettingsTab::about);
        window()->view()->sidebar()->row(SettingsTab::screensaver)->click();
        QCOMPARE(shownTab(), SettingsTab::screensaver);
    }

    // Reopen is called with false while no window exists and must bring one back on the tab last
    // shown. Called with true while the window is open, it must keep that same window, hence the
    // pointer comparison.
    void closingTheWindowAndReopenBringsItBack() {
        window()->view()->sidebar()->row(SettingsTab::collection)->click();
        QTest::keyClick(window(), Qt::Key_W, Qt::ControlModifier);  // Close
        QCoreApplication::processEvents();
        QVERIFY(!window());
        QVERIFY(delegate->applicationShouldHandleReopen(false));
        QVERIFY(QTest::qWaitForWindowActive(window()));
        QCOMPARE(shownTab(), SettingsTab::collection);
        SettingsWindow* same = window();
        QVERIFY(delegate->applicationShouldHandleReopen(true));
        QCOMPARE(window(), same);
        // The next test sends its keys to this window, so it is left active on the screensaver
        // tab.
        window()->view()->sidebar()->row(SettingsTab::screensaver)->click();
        QVERIFY(QTest::qWaitForWindowActive(window()));
    }

    void previewShortcutsReachTheLivePreviewsOnly() {
        VyrnFourierEngine& live = homeEngine();
        // Next and previous can be told apart only with three shapes or more; with two, both
        // neighbours are the same shape.
        if (live.dataset().count < 3) QSKIP("needs the shipped shape library");
        int from = live.currentIndex();
        QTest::keyClick(window(), Qt::Key_BracketRight, Qt::ControlModifier);
        QCOMPARE(live.nextIndexValue(), live.computeNextIndex(from));
        // Read again, because the expected value depends on the index at the moment of the key
        // press.
        from = live.currentIndex();
        QTest::keyClick(window(), Qt::Key_BracketLeft, Qt::ControlModifier);
        QCOMPARE(live.nextIndexValue(), live.computePrevIndex(from));

        auto* pause = window()->findChild<QPushButton*>(QStringLiteral("pauseButton"));
        QTest::keyClick(window(), Qt::Key_P, Qt::ControlModifier);
        QVERIFY(LivePreviewController::shared().isPaused());
        QVERIFY(live.isPaused);
        // The tooltip names what a click would do, so it says "Resume" while paused.
        QCOMPARE(pause->toolTip(), QStringLiteral("Resume"));

        // With the fullscreen preview in front, the same keys still drive the embedded previews.
        QTest::keyClick(window(), Qt::Key_F, Qt::ControlModifier);
        auto* fullscreen = FullscreenPreviewWindowController::current();
        QVERIFY(fullscreen);
        QVERIFY(QTest::qWaitForWindowActive(fullscreen));
        VyrnFourierEngine& big = fullscreen->canvasView()->engine();
        // Taken before the keys go to the fullscreen window; the same values afterwards show that
        // its own engine ignored them.
        const bool bigPaused = big.isPaused;
        const int bigNext = big.nextIndexValue();
        const bool bigMorphing = big.isMorphing();
        // The previews are still paused from the step above, so this press resumes them.
        QTest::keyClick(fullscreen, Qt::Key_P, Qt::ControlModifier);
        QVERIFY(!LivePreviewController::shared().isPaused());
        QCOMPARE(pause->toolTip(), QStringLiteral("Pause"));
        from = live.currentIndex();
        QTest::keyClick(fullscreen, Qt::Key_BracketRight, Qt::ControlModifier);
        QCOMPARE(live.nextIndexValue(), live.computeNextIndex(from));
        QCOMPARE(big.isPaused, bigPaused);
        QCOMPARE(big.nextIndexValue(), bigNext);
        QCOMPARE(big.isMorphing(), bigMorphing);
    }
};

// The Q_OBJECT class is defined in a .cpp file, so its generated moc code has to be included after
// it.
QTEST_MAIN(AppDelegateTest)
#include "AppDelegateTest.moc"
