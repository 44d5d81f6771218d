/*
 * Checks that one controller passes playback commands to the canvases registered with it, keeps a
 * shared pause state and reports the current item. Commands go to the controller, and their effect
 * is read from the engines of the canvases. The canvases from makeCanvas don't animate, so the
 * tests step their engines by hand; the event loop is needed just for the item reports that arrive
 * later. Controllers are declared before the canvases and therefore outlive them.
 */
#include <QSignalSpy>
#include <QtTest>

#include "preview/LivePreviewController.h"
#include "preview/VyrnPreviewCanvas.h"
#include "support/TestLibrary.h"

using namespace umbrascope;
using umbrascope::engine::EngineOptions;
using umbrascope::engine::PlaybackStore;
using umbrascope::engine::systemUniformSource;
using umbrascope::preview::LivePreviewController;

class LivePreviewControllerTest : public QObject {
    Q_OBJECT

    std::shared_ptr<const VyrnDataset> library = test::libraryOfSize(10);

    // The canvas has no parent, so the caller owns it. Most callers wrap it in a unique_ptr; one
    // deletes it by hand to leave a dead entry in the controller.
    VyrnCanvasView* makeCanvas(PlaybackOrder order = PlaybackOrder::closest) {
        VyrnSettings s;
        s.order = order;
        return new VyrnCanvasView(s, false, nullptr, EngineOptions{systemUniformSource(), PlaybackStore::none()},
                                  library.get());
    }

private slots:
    void fansCommandsOutToEveryLiveCanvas() {
        LivePreviewController controller;
        std::unique_ptr<VyrnCanvasView> a(makeCanvas(PlaybackOrder::closest));
        std::unique_ptr<VyrnCanvasView> b(makeCanvas(PlaybackOrder::closest));
        // Moves the second canvas to another creature, so the checks below can tell a step taken
        // from each canvas's own position from one shared target.
        b->engine().jumpTo(5);
        b->engine().step(5000);  // finish the morph (steps clamp to 100 ms)
        // A single step counts for at most 100 ms, so 40 of them add up to 4 s and let the morph
        // end.
        for (int i = 0; i < 40; ++i) b->engine().step(100);
        const int aFrom = a->engine().currentIndex(), bFrom = b->engine().currentIndex();
        controller.registerView(a.get());
        controller.registerView(b.get());
        controller.registerView(a.get());  // once only
        QCOMPARE(controller.registeredCount(), std::size_t(2));

        controller.showNext();
        // The remainder wraps the end of the ten creatures: from index 9 the next is 0.
        QCOMPARE(a->engine().nextIndexValue(), (aFrom + 1) % 10);
        QCOMPARE(b->engine().nextIndexValue(), (bFrom + 1) % 10);
        QVERIFY(a->engine().isMorphing() && b->engine().isMorphing());

        // Both canvases are still morphing from the step before, so this also checks that a jump
        // replaces a target already under way.
        controller.jumpTo(8);
        QCOMPARE(a->engine().nextIndexValue(), 8);
        QCOMPARE(b->engine().nextIndexValue(), 8);

        QSignalSpy paused(&controller, &LivePreviewController::isPausedChanged);
        controller.togglePause();
        QVERIFY(a->engine().isPaused && b->engine().isPaused);
        controller.setPaused(true);  // same value: no notification
        // The toggle gives one notification, and setting the same value again must not add a
        // second.
        QCOMPARE(paused.count(), 1);
    }

    void deadCanvasesAreSkippedThenPruned() {
        LivePreviewController controller;
        std::unique_ptr<VyrnCanvasView> live(makeCanvas());
        auto* doomed = makeCanvas();
        // The canvas to be deleted is registered first, so commands have to get past its dead
        // entry to reach the live one.
        controller.registerView(doomed);
        controller.registerView(live.get());
        delete doomed;
        controller.showNext();
        controller.showPrevious();
        controller.jumpTo(3);
        controller.togglePause();
        QCOMPARE(live->engine().nextIndexValue(), 3);
        // Commands skip the dead entry but leave it in the count. The next registration removes
        // it: 2 - 1 + 1 is 2 again.
        QCOMPARE(controller.registeredCount(), std::size_t(2));
        std::unique_ptr<VyrnCanvasView> another(makeCanvas());
        controller.registerView(another.get());
        QCOMPARE(controller.registeredCount(), std::size_t(2));
    }

    void registeredWhilePausedStartsPaused() {
        LivePreviewController controller;
        controller.togglePause();
        QVERIFY(controller.isPaused());
        std::unique_ptr<VyrnCanvasView> canvas(makeCanvas());
        // Registering must hand the controller's pause state to the new canvas, or it would play
        // on while the others stand still.
        controller.registerView(canvas.get());
        QVERIFY(canvas->engine().isPaused);
    }

    void currentItemIsSetAtOnceThenFollowsReportsLater() {
        LivePreviewController controller;
        QSignalSpy changed(&controller, &LivePreviewController::currentItemChanged);
        std::unique_ptr<VyrnCanvasView> canvas(makeCanvas());
        controller.registerView(canvas.get());
        QVERIFY(controller.currentItem());
        QCOMPARE(controller.currentItem()->index, canvas->engine().currentIndex());
        // The signal spy was set up before registration, so it sees the single notification that
        // registering gives.
        QCOMPARE(changed.count(), 1);

        // Registering again reports the same creature: equal in every field, no notification.
        controller.registerView(canvas.get());
        QCOMPARE(changed.count(), 1);

        canvas->engine().step(16);  // the first report after construction
        canvas->engine().jumpTo(6);
        // 30 steps of 100 ms make 3 s. The event loop doesn't run in between, so a report made
        // during the steps is still waiting at the next check.
        for (int i = 0; i < 30; ++i) canvas->engine().step(100);  // past the midpoint
        QVERIFY(controller.currentItem()->index != 6);  // deferred, not yet applied
        // This wait runs the event loop, which delivers the waiting report.
        QTRY_COMPARE(controller.currentItem()->index, std::int64_t(6));
    }

    void unconnectedPreviewIgnoresTheController() {
        LivePreviewController controller;
        // Loading returns defaults and saving does nothing, so the store in this test keeps its
        // settings in memory.
        VyrnSettingsStore::Services services;
        services.load = [] { return VyrnSettings{}; };
        services.save = [](const VyrnSettings&, bool) {};
        VyrnSettingsStore store(services);
        VyrnPreviewCanvas connected(true, nullptr, &store, &controller);
        // Both canvases get the same controller; the first argument decides whether they register
        // with it, hence the count of one.
        VyrnPreviewCanvas loose(false, nullptr, &store, &controller);
        QCOMPARE(controller.registeredCount(), std::size_t(1));
        controller.togglePause();
        QVERIFY(connected.canvas().engine().isPaused);
        QVERIFY(!loose.canvas().engine().isPaused);

        // Both follow the store's settings.
        store.update([](VyrnSettings& s) { s.speed = 1.7; s.showName = true; });
        QCOMPARE(connected.canvas().engine().settings().speed, 1.7);
        QCOMPARE(loose.canvas().engine().settings().speed, 1.7);
        QVERIFY(loose.canvas().settings().showName);
        QVERIFY(connected.canvas().engine().isPaused);  // an update keeps the pause state
    }
};

QTEST_MAIN(LivePreviewControllerTest)
#include "LivePreviewControllerTest.moc"
