/*
 * Drives the fullscreen preview through its controller with key and mouse events, and checks the
 * window, its canvas and the saved settings. A fake screen-saver service goes onto the session bus
 * before the first test, and its list of cookies shows whether the preview holds the screen saver
 * off. The controller and the settings store are shared by the whole process, so each test closes
 * its preview before the next one opens its own.
 */
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QtTest>

#include "platform/MainThreadQueue.h"
#include "preview/FullscreenPreviewWindow.h"
#include "preview/FullscreenPreviewWindowController.h"
#include "settings/VyrnSettingsPersistence.h"
#include "settings/VyrnSettingsStore.h"

using namespace umbrascope;
using umbrascope::preview::FullscreenPreviewWindow;
using umbrascope::preview::FullscreenPreviewWindowController;

// Stands in for the desktop's screen-saver service on the test's private session bus.
class FakeScreenSaverService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    // Cookies handed out and not yet given back; an empty list means nothing holds the screen
    // saver off.
    QList<uint> held;
    // Raised before use, so the first cookie handed out is 42.
    uint next = 41;

public slots:
    uint Inhibit(const QString&, const QString&) {
        held << ++next;
        return next;
    }
    // A cookie that isn't in the list changes nothing.
    void UnInhibit(uint cookie) { held.removeAll(cookie); }
};

class FullscreenPreviewTest : public QObject {
    Q_OBJECT

    FakeScreenSaverService service;

    // Returns null when there is no current window or it doesn't get exposed in time. Waiting for
    // exposure matters because the tests send it input straight away.
    FullscreenPreviewWindow* open() {
        FullscreenPreviewWindowController::show();
        auto* preview = FullscreenPreviewWindowController::current();
        if (preview && !QTest::qWaitForWindowExposed(preview)) return nullptr;
        return preview;
    }

private slots:
    // Qt Test calls this once before the other tests, and a failure here keeps them from running.
    // The object is registered before the service name, so a caller that finds the name also finds
    // the object.
    void initTestCase() {
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY2(bus.isConnected(), "the tests run on a private session bus");
        QVERIFY(bus.registerObject("/org/freedesktop/ScreenSaver", &service, QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService("org.freedesktop.ScreenSaver"));
    }

    void showTwiceLeavesOneWindowAndEscapeCloses() {
        auto* first = open();
        QVERIFY(first);
        // Either sign of fullscreen is accepted: the window state, or a geometry that equals the
        // primary screen's.
        QVERIFY(first->isFullScreen() || first->geometry() == QGuiApplication::primaryScreen()->geometry());
        QVERIFY(first->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(first->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(first->canvasView()->isAnimating());
        QCOMPARE(service.held.size(), 1);  // the desktop's screen saver is held off

        FullscreenPreviewWindowController::show();
        QCOMPARE(FullscreenPreviewWindowController::current(), first);
        int windows = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "fullscreenPreview") ++windows;
        QCOMPARE(windows, 1);

        // The guarded pointer turns null if closing deletes the canvas, so the check after Escape
        // accepts either a deleted canvas or a stopped one.
        QPointer<VyrnCanvasView> canvas = first->canvasView();
        QTest::keyClick(first, Qt::Key_Escape);
        QVERIFY(!FullscreenPreviewWindowController::current());
        QVERIFY(!canvas || !canvas->isAnimating());
        // Closing must give the cookie back, or the screen saver would stay blocked.
        QCOMPARE(service.held.size(), 0);

        auto* second = open();
        QVERIFY(second && second->canvasView()->isAnimating());
        second->close();
    }

    void pauseKeyIgnoresCaseAndTouchesOnlyThisCanvas() {
        auto* preview = open();
        // This reference points into the preview's canvas and must not be used after the window
        // closes.
        VyrnFourierEngine& engine = preview->canvasView()->engine();
        QVERIFY(!engine.isPaused);
        // Three presses in different forms toggle in turn: paused, playing, paused. The unknown
        // key is then sent while paused, so a wrong toggle would show.
        QTest::keyClick(preview, Qt::Key_P, Qt::ShiftModifier);
        QVERIFY(engine.isPaused);
        QTest::keyClick(preview, 'p');
        QVERIFY(!engine.isPaused);
        QTest::keyClick(preview, 'P');
        QVERIFY(engine.isPaused);
        QTest::keyClick(preview, 'x');  // unknown keys do nothing
        QVERIFY(engine.isPaused);
        preview->close();
    }

    void hTogglesTheSavedShowName() {
        auto& store = VyrnSettingsStore::shared();
        // Comparing against the starting value lets the test pass whichever way the setting was
        // saved before.
        const bool before = store.settings().showName;
        auto* preview = open();
        QTest::keyClick(preview, 'h');
        QCOMPARE(store.settings().showName, !before);
        // Loading again reads the saved settings rather than the store's copy, so the change must
        // have been written by the time the key press returns.
        QCOMPARE(VyrnSettingsPersistence::load().showName, !before);
        QCOMPARE(preview->canvasView()->settings().showName, !before);
        QCOMPARE(preview->canvasView()->engine().settings().showName, !before);
        // The second press puts the saved setting back to what it was before the test.
        QTest::keyClick(preview, Qt::Key_H, Qt::ShiftModifier);
        QCOMPARE(VyrnSettingsPersistence::load().showName, before);
        preview->close();
    }

    void restingPointerHidesAndComesBackOnMovement() {
        auto* preview = open();
        QVERIFY(preview);
        QVERIFY(!preview->isPointerHidden());
        QCOMPARE(preview->cursor().shape(), Qt::ArrowCursor);
        // Half the idle time must not hide the pointer. The wait after it allows one more full
        // idle time, which leaves half of it to spare for a slow timer.
        QTest::qWait(FullscreenPreviewWindow::kPointerIdleMs / 2);
        QVERIFY(!preview->isPointerHidden());
        QTRY_VERIFY_WITH_TIMEOUT(preview->isPointerHidden(), FullscreenPreviewWindow::kPointerIdleMs);
        QCOMPARE(preview->cursor().shape(), Qt::BlankCursor);
        // The movement goes to the canvas, not to the window itself, so the window has to notice
        // movement over its child.
        QTest::mouseMove(preview->canvasView(), QPoint(40, 40));
        QVERIFY(!preview->isPointerHidden());
        QCOMPARE(preview->cursor().shape(), Qt::ArrowCursor);
        preview->close();
    }

    void settingsChangesReachItOnlyWhenReopened() {
        auto& store = VyrnSettingsStore::shared();
        auto* preview = open();
        const double speed = store.settings().speed;
        store.update([](VyrnSettings& s) { s.speed = 0.25; });
        // The open preview keeps the speed it started with; the reopened one below picks up 0.25
        // from the store.
        QCOMPARE(preview->canvasView()->engine().settings().speed, speed);
        preview->close();
        preview = open();
        QCOMPARE(preview->canvasView()->engine().settings().speed, 0.25);
        preview->close();
    }
};

QTEST_MAIN(FullscreenPreviewTest)
#include "FullscreenPreviewTest.moc"
