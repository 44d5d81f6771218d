/*
 * Checks where the canvas view places its name badge and clock, what it paints there, and how its
 * timer drives the engine and the drawing. Layout tests build a view without animation, render one
 * frame into an image and read back the layout that frame used. Timing tests either call the tick
 * by hand with a fake clock or let the event loop run and watch the engine time and the paint and
 * frame counters. Qt Test runs the private slots as tests and feeds a test from the slot of the
 * same name ending in _data.
 */
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest>

#include "preview/VyrnCanvasView.h"
#include "support/TestLibrary.h"

using namespace umbrascope;
using umbrascope::engine::EngineOptions;
using umbrascope::engine::PlaybackStore;
using umbrascope::engine::systemUniformSource;
using umbrascope::preview::OverlayMetrics;
using umbrascope::preview::badgeNumberText;
using umbrascope::preview::overlayMetrics;

class CanvasViewTest : public QObject {
    Q_OBJECT

    std::shared_ptr<const VyrnDataset> library = test::libraryOfSize(5);

    // The view gets a bare pointer to the dataset; the fixture's library member keeps it alive for
    // as long as the tests run.
    std::unique_ptr<VyrnCanvasView> makeView(const VyrnSettings& s, bool animate = false) {
        return std::make_unique<VyrnCanvasView>(s, animate, nullptr, EngineOptions{systemUniformSource(), PlaybackStore::none()},
                                                library.get());
    }

    // Renders one frame at the given size and returns the overlay layout it used.
    VyrnCanvasView::OverlayLayout renderAt(VyrnCanvasView& view, QSizeF size) {
        QImage image(size.toSize(), QImage::Format_RGB32);
        QPainter p(&image);
        view.render(p, size);
        return view.lastOverlayLayout();
    }

private slots:
    // The shorter side decides the result. The margins fit 4% of it, held between 16 and 42: a
    // side of 900 gives 36, 1080 would give 43.2 and is capped at 42, and 300 would give 12 and is
    // raised to 16. The font scale stays between 0.75 and 1.35.
    void overlayMetrics_data() {
        QTest::addColumn<double>("w");
        QTest::addColumn<double>("h");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<double>("margin");
        QTest::addColumn<double>("fontScale");
        QTest::newRow("400x270 preview") << 400.0 << 270.0 << true << 16.0 << 0.75;
        QTest::newRow("1920x1080 screen") << 1920.0 << 1080.0 << true << 42.0 << 1.35;
        QTest::newRow("side 900") << 1600.0 << 900.0 << true << 36.0 << 1.25;
        QTest::newRow("side 300 raised to the floors") << 300.0 << 500.0 << true << 16.0 << 0.75;
        QTest::newRow("side 2000 capped") << 2000.0 << 3000.0 << true << 42.0 << 1.35;
        // One side below 120 is enough to hide the overlays. The zeros are placeholders, since the
        // test returns before comparing them.
        QTest::newRow("119 high hides all") << 800.0 << 119.0 << false << 0.0 << 0.0;
        QTest::newRow("119 wide hides all") << 119.0 << 800.0 << false << 0.0 << 0.0;
        // The limit is inclusive: at exactly 120 the overlays still show, with the smallest margin
        // and font scale.
        QTest::newRow("exactly 120") << 120.0 << 120.0 << true << 16.0 << 0.75;
    }
    void overlayMetrics() {
        QFETCH(double, w);
        QFETCH(double, h);
        QFETCH(bool, visible);
        QFETCH(double, margin);
        QFETCH(double, fontScale);
        // The full name is needed because this test slot has the same name and would hide the
        // function inside the class.
        const OverlayMetrics m = umbrascope::preview::overlayMetrics(w, h);
        QCOMPARE(m.visible, visible);
        if (!visible) return;
        QCOMPARE(m.margin, margin);
        QVERIFY(qAbs(m.fontScale - fontScale) < 1e-9);
    }

    // The clock sits at the top right unless the badge takes that corner; then it moves to the top
    // left.
    void badgeAndClockCorners_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("badgeCorner");
        QTest::addColumn<QString>("clockCorner");
        QTest::newRow("topLeft") << int(HudPosition::topLeft) << "topLeft" << "topRight";
        QTest::newRow("bottomLeft") << int(HudPosition::bottomLeft) << "bottomLeft" << "topRight";
        QTest::newRow("bottomCenter") << int(HudPosition::bottomCenter) << "bottomCenter" << "topRight";
        QTest::newRow("topRight") << int(HudPosition::topRight) << "topRight" << "topLeft";
    }
    void badgeAndClockCorners() {
        QFETCH(int, position);
        QFETCH(QString, badgeCorner);
        QFETCH(QString, clockCorner);
        VyrnSettings s;
        s.showName = true;
        s.showClock = true;
        s.hudPosition = static_cast<HudPosition>(position);
        auto view = makeView(s);
        const double W = 900, H = 600;  // side 600: margin 24
        const auto layout = renderAt(*view, {W, H});
        // Both rectangles are optional and are dereferenced next. A failed QVERIFY returns from
        // the test, so an absent one is never read.
        QVERIFY(layout.badge && layout.clock);
        const QRectF b = *layout.badge, c = *layout.clock;
        const double m = 24;
        auto near = [](double a, double e) { return qAbs(a - e) < 1e-6; };
        if (badgeCorner == "topLeft") QVERIFY(near(b.left(), m) && near(b.top(), m));
        if (badgeCorner == "bottomLeft") QVERIFY(near(b.left(), m) && near(b.bottom(), H - m));
        // With these sizes the centre lies at x = 450 and the bottom edge at 600 - 24 = 576.
        if (badgeCorner == "bottomCenter") QVERIFY(near(b.center().x(), W / 2) && near(b.bottom(), H - m));
        if (badgeCorner == "topRight") QVERIFY(near(b.right(), W - m) && near(b.top(), m));
        // The clock hangs from the top margin in every row; only its side changes.
        QVERIFY(near(c.top(), m));
        if (clockCorner == "topRight") QVERIFY(near(c.right(), W - m));
        else QVERIFY(near(c.left(), m));
        // A capsule: the corner radius is half the height, so the badge is wider than tall.
        QVERIFY(b.width() > b.height());
    }

    void badgeText() {
        VyrnSettings s;
        s.showName = true;
        auto view = makeView(s);
        const auto withNumber = renderAt(*view, {400, 270});
        // Read after rendering, so this is the creature the badge has just named. The view isn't
        // animating, which keeps it in place for the second render below.
        const VyrnItem item = *view->engine().displayedItem();
        // The id is padded with zeros to four digits, and two spaces separate it from the name.
        // The cast matches the type that the format expects.
        QCOMPARE(withNumber.badgeText, QString::asprintf("#%04lld  ", static_cast<long long>(item.id)) + QString::fromStdString(item.name));
        QVERIFY(withNumber.badgeText.startsWith("#000"));

        s.showDexNumber = false;
        view->setSettings(s);
        const auto nameOnly = renderAt(*view, {400, 270});
        QCOMPARE(nameOnly.badgeText, QString::fromStdString(item.name));
        // Same creature and size as before, so the missing number alone accounts for the narrower
        // badge.
        QVERIFY(nameOnly.badge->width() < withNumber.badge->width());
        // 1025 already fills the four digits, while 7 gains three leading zeros. The two trailing
        // spaces belong to the number text.
        QCOMPARE(QString::fromStdString(badgeNumberText(1025)), QString("#1025  "));
        QCOMPARE(QString::fromStdString(badgeNumberText(7)), QString("#0007  "));
    }

    void nothingUnder120Points() {
        VyrnSettings s;
        s.showName = true;
        s.showClock = true;
        auto view = makeView(s);
        // A height of 110 is under the limit of 120, so the ample width of 500 doesn't help, even
        // with both overlays switched on.
        const auto layout = renderAt(*view, {500, 110});
        QVERIFY(!layout.metrics.visible);
        QVERIFY(!layout.badge && !layout.clock);
    }

    void badgeIsDrawnWhereLaidOut() {
        VyrnSettings s;
        s.showName = true;
        s.hudPosition = HudPosition::topLeft;
        s.scale = 0.1;  // keep the creature away from the corner
        auto view = makeView(s);
        QImage image(400, 300, QImage::Format_RGB32);
        {
            // The painter lives in this inner block so that it has finished before the image's
            // pixels are read.
            QPainter p(&image);
            view->render(p, {400, 300});
        }
        const QRectF badge = *view->lastOverlayLayout().badge;
        // The capsule's fill lifts the black background a little; its text is brighter still.
        int lit = 0;
        // The inset of 2 pixels above and below and 4 at the sides leaves the capsule's edge out
        // of the count.
        for (int y = int(badge.top()) + 2; y < int(badge.bottom()) - 2; ++y)
            for (int x = int(badge.left()) + 4; x < int(badge.right()) - 4; ++x)
                if (qGray(image.pixel(x, y)) > 100) ++lit;
        QVERIFY(lit > 20);
        // A point 20 pixels right of the badge, at mid-height, must still be pure black. Together
        // with the lit pixels inside, this ties the drawing to the reported rectangle.
        QCOMPARE(qGray(image.pixel(int(badge.right()) + 20, int(badge.center().y()))), 0);
    }

    void startAnimatingTwiceLeavesOneTimer() {
        auto view = makeView({}, true);
        const QTimer* first = view->timer();
        QVERIFY(first && first->isActive());
        view->startAnimating();
        // Starting again while running must keep the same timer object; a second one would step
        // the engine twice as often.
        QCOMPARE(view->timer(), first);
        view->stopAnimating();
        QVERIFY(!view->isAnimating());
        view->startAnimating();
        QVERIFY(view->isAnimating());
    }

    void ticksPassTheRawElapsedTime() {
        VyrnSettings s;
        s.speed = 2.0;
        auto view = makeView(s);
        double now = 100.0;
        // The fake clock counts in seconds and reads the local variable by reference, so adding
        // 0.050 below moves time on by 50 ms.
        view->setClock([&] { return now; });
        view->startAnimating();  // measures from now
        // With the timer stopped, the direct frameTick calls are what moves the engine, so the
        // elapsed time is exact.
        view->stopAnimating();
        const double t0 = view->engine().timeMs();
        now += 0.050;
        view->frameTick();
        QVERIFY(qAbs(view->engine().timeMs() - t0 - 100.0) < 1e-6);  // 50 ms at speed 2

        // A paused engine still gets its ticks: its clock stands, the view still ticks on.
        view->engine().isPaused = true;
        const double t1 = view->engine().timeMs();
        now += 0.050;
        view->frameTick();
        QCOMPARE(view->engine().timeMs(), t1);
    }

    void paintsOnlyWhileShown() {
        auto view = makeView({}, true);
        view->resize(320, 200);
        const double t0 = view->engine().timeMs();
        // This wait runs the event loop, which lets the timer fire while the widget is still
        // hidden.
        QTRY_VERIFY_WITH_TIMEOUT(view->engine().timeMs() != t0, 1000);
        QCOMPARE(view->paintCount(), 0);  // hidden: steps, no paints
        view->show();
        QTRY_VERIFY_WITH_TIMEOUT(view->paintCount() >= 3, 2000);
    }

    // Scrolled out of its viewport the view draws no frames, though the engine steps on;
    // scrolled back it shows the current one at once.
    void drawsNothingWhileScrolledAway() {
        QScrollArea area;
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        auto owned = makeView({}, true);
        // The unique_ptr must let go here: the layout gives the view to the content widget and the
        // scroll area takes that in turn, so the area on the stack deletes them all. Keeping
        // ownership would delete the view twice.
        VyrnCanvasView* view = owned.release();
        view->setFixedSize(320, 200);
        column->addWidget(view);
        // Makes the content far taller than the 300-pixel area, so scrolling to the end moves the
        // 200-pixel view wholly out of sight.
        column->addSpacing(2000);
        area.setWidget(content);
        area.resize(400, 300);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        QTRY_VERIFY_WITH_TIMEOUT(view->frameCount() >= 3, 2000);

        area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
        // Handles the events the scroll has queued before the counters are read, so a paint left
        // over from it isn't counted against the hidden view.
        QCoreApplication::processEvents();
        const int frames = view->frameCount(), paints = view->paintCount();
        const double t0 = view->engine().timeMs();
        // Waits until the engine has moved on by more than 100 ms, long enough for unwanted frames
        // to show up in the counters.
        QTRY_VERIFY_WITH_TIMEOUT(view->engine().timeMs() > t0 + 100, 2000);
        QCOMPARE(view->frameCount(), frames);
        QCOMPARE(view->paintCount(), paints);

        area.verticalScrollBar()->setValue(0);
        QTRY_VERIFY_WITH_TIMEOUT(view->paintCount() > paints && view->frameCount() > frames, 2000);
    }
};

QTEST_MAIN(CanvasViewTest)
#include "CanvasViewTest.moc"
