// The frame driver redraws only the tiles a frame changes: the picture must be the one a
// whole redraw gives, frame after frame, while the redrawn share stays small.
#include <QImage>
#include <QPainter>
#include <QTime>
#include <QtTest>
#include <memory>
#include <random>

#include "preview/FrameDriver.h"
#include "support/TestLibrary.h"

using namespace umbrascope;
using umbrascope::engine::EngineOptions;
using umbrascope::engine::PlaybackStore;
using umbrascope::engine::UniformSource;
using umbrascope::preview::FrameDriver;

namespace {

// The closure holds its generator through a shared pointer, so copies of it continue one sequence.
// Two calls with the same seed give separate sources that yield equal numbers.
UniformSource seeded(std::uint64_t seed) {
    auto gen = std::make_shared<std::mt19937_64>(seed);
    return [gen] { return std::uniform_real_distribution<double>(0.0, 1.0)(*gen); };
}

// The rectangles of a QRegion don't overlap, so the sum counts each point once. Widening before
// the multiplication keeps large surfaces from overflowing an int.
long long area(const QRegion& r) {
    long long a = 0;
    for (const QRect& rect : r) a += static_cast<long long>(rect.width()) * rect.height();
    return a;
}

}  // namespace

// Compares the driver's partial redraws with full ones and checks the region it reports as
// changed. Engines are stepped by hand and the random source is seeded, so a run doesn't depend on
// real time or chance.
class FrameDriverTest : public QObject {
    Q_OBJECT

    // Outlines of a few harmonics, so strands have corners and move as they morph.
    std::shared_ptr<const VyrnDataset> library = [] {
        // Holds 3 outlines × 4 harmonics × 4 parts = 48 values, in that order. The first part of
        // harmonic 1 is large (300, 450, 600), which makes the outlines differ in size. The rest
        // stay between -45 and 44: outline 0, harmonic 1, part 1 gives 37 × 1 × 2 = 74, and 74 -
        // 45 = 29.
        std::vector<std::int16_t> coeffs;
        for (int i = 0; i < 3; ++i)
            for (int m = 1; m <= 4; ++m)
                for (int part = 0; part < 4; ++part)
                    coeffs.push_back(static_cast<std::int16_t>(m == 1 && part == 0 ? 300 + 150 * i : (37 * (i + 1) * (m + part)) % 90 - 45));
        return test::libraryWithIds({1, 2, 3}, 4, coeffs);
    }();

    // The fixed seed matters: two drivers made with equal settings draw the same random numbers,
    // so their pictures can be compared frame by frame.
    std::unique_ptr<FrameDriver> makeDriver(const VyrnSettings& s) {
        return std::make_unique<FrameDriver>(s, EngineOptions{seeded(7), PlaybackStore::none()}, library.get());
    }

private slots:
    // The rows vary what widens or complicates a changed area: the glow and its strength, overlays
    // lying on the strands, and a pixel ratio at which points and pixels don't line up.
    void incrementalFramesEqualWholeFrames_data() {
        QTest::addColumn<bool>("glow");
        QTest::addColumn<double>("intensity");
        QTest::addColumn<bool>("overlays");
        QTest::addColumn<double>("dpr");
        QTest::newRow("no glow") << false << 0.5 << false << 1.0;
        QTest::newRow("glow 0.45, full-resolution blur") << true << 0.45 << false << 1.0;
        QTest::newRow("glow 1, coarse blur grid") << true << 1.0 << false << 1.0;
        QTest::newRow("badge and clock over the strands") << true << 0.5 << true << 1.0;
        QTest::newRow("pixel ratio 1.5") << true << 0.5 << true << 1.5;
    }
    void incrementalFramesEqualWholeFrames() {
        QFETCH(bool, glow);
        QFETCH(double, intensity);
        QFETCH(bool, overlays);
        QFETCH(double, dpr);
        VyrnSettings s;
        s.glowEnabled = glow;
        s.glowIntensity = intensity;
        s.showName = overlays;
        s.showClock = overlays;
        s.holdSeconds = 1;  // morphs within the frames drawn
        s.morphSeconds = 0.4;
        s.speed = 3;
        // Both drivers see the same settings and steps. One keeps its picture between frames,
        // while the other paints onto a new image each time and serves as the reference.
        auto incremental = makeDriver(s), whole = makeDriver(s);
        // One time of day for both, or a minute turning between the two frames shows.
        for (auto* d : {incremental.get(), whole.get()}) d->setTimeOfDay([] { return QTime(12, 34); });
        const QSizeF size(420, 300);
        QImage before;
        // 90 steps of 1/60 s make 1.5 s, or 4.5 s of engine time at speed 3, which is well past
        // one hold of 1 s and one morph of 0.4 s.
        for (int frame = 0; frame < 90; ++frame) {
            incremental->engine().step(1000.0 / 60);
            whole->engine().step(1000.0 / 60);
            QRegion changed;
            const QImage& kept = incremental->frame(size, dpr, &changed);
            // Only the changed region reaches the screen: every pixel that differs from the
            // last frame must lie in it.
            if (!before.isNull()) {
                // The region is in logical points and the loops run over device pixels, so
                // coordinates are divided by the ratio: at 1.5, pixel 100 falls in point 66.
                int missed = 0;
                for (int y = 0; y < kept.height(); ++y)
                    for (int x = 0; x < kept.width(); ++x)
                        missed += kept.pixel(x, y) != before.pixel(x, y) &&
                                  !changed.contains(QPoint(static_cast<int>(x / dpr), static_cast<int>(y / dpr)));
                if (missed > 0)
                    QFAIL(qPrintable(QString("frame %1 changed %2 pixels outside its region").arg(frame).arg(missed)));
            }
            // A deep copy keeps this frame's pixels apart from the image that the driver goes on
            // updating.
            before = kept.copy();
            // The image is sized in device pixels, 630 × 450 at ratio 1.5. Setting the ratio on it
            // lets the painter keep working in points.
            QImage fresh((size * dpr).toSize(), QImage::Format_RGB32);
            fresh.setDevicePixelRatio(dpr);
            fresh.fill(Qt::red);  // anything the whole frame misses shows
            {
                QPainter p(&fresh);
                whole->paint(p, size);
            }
            // Whole images are compared first; the slow count per pixel runs only to word the
            // failure.
            if (kept != fresh) {
                int wrong = 0;
                for (int y = 0; y < fresh.height(); ++y)
                    for (int x = 0; x < fresh.width(); ++x) wrong += kept.pixel(x, y) != fresh.pixel(x, y);
                QFAIL(qPrintable(QString("frame %1 differs from a whole redraw in %2 pixels").arg(frame).arg(wrong)));
            }
        }
    }

    void aSteadyFrameRedrawsLittleOfTheSurface() {
        VyrnSettings s;
        s.glowEnabled = true;
        s.glowIntensity = 1;
        s.scale = 0.6;
        auto driver = makeDriver(s);
        const QSizeF size(1600, 1000);
        QRegion changed;
        driver->frame(size, 1, &changed);
        QCOMPARE(area(changed), 1600LL * 1000);  // the first frame is whole
        driver->engine().step(1000.0 / 60);
        driver->frame(size, 1, &changed);
        // The limit is a third of the surface, about 533,333 of 1,600,000 points. The check for a
        // region that isn't empty rules out passing by drawing nothing.
        QVERIFY2(area(changed) < 1600LL * 1000 / 3, qPrintable(QString::number(area(changed))));
        QVERIFY(!changed.isEmpty());
    }

    void aPausedFrameRedrawsNothingUntilSomethingChanges() {
        VyrnSettings s;
        s.glowEnabled = true;
        s.showClock = true;
        auto driver = makeDriver(s);
        driver->setTimeOfDay([] { return QTime(9, 41); });
        const QSizeF size(640, 400);
        QRegion changed;
        driver->frame(size, 1, &changed);
        driver->engine().step(1000.0 / 60);
        driver->frame(size, 1, &changed);
        QVERIFY(!changed.isEmpty());
        // One frame is drawn after pausing without checking its region. The picture held for
        // comparison is taken after it, so the loop starts from a settled state.
        driver->engine().isPaused = true;
        driver->engine().step(1000.0 / 60);
        driver->frame(size, 1, &changed);
        const QImage held = driver->currentFrame().copy();
        // The engine is still stepped while paused, so an empty region shows that stepping alone
        // causes no redraw.
        for (int i = 0; i < 3; ++i) {
            driver->engine().step(1000.0 / 60);
            driver->frame(size, 1, &changed);
            QVERIFY2(changed.isEmpty(), qPrintable(QString::number(area(changed))));
        }
        QCOMPARE(driver->currentFrame(), held);
        // The clock turning a minute is a change; so is playing on.
        driver->setTimeOfDay([] { return QTime(9, 42); });
        // The engine is still paused, so the change from 9:41 to 9:42 is the one thing that can
        // fill the region.
        driver->frame(size, 1, &changed);
        QVERIFY(!changed.isEmpty());
        driver->engine().isPaused = false;
        driver->engine().step(1000.0 / 60);
        driver->frame(size, 1, &changed);
        QVERIFY(!changed.isEmpty());
    }

    void aNewBackgroundRedrawsTheWholeSurface() {
        VyrnSettings s;
        auto driver = makeDriver(s);
        QRegion changed;
        driver->frame({500, 400}, 1, &changed);
        // A new background affects the whole surface, so the region must cover all 500 × 400 =
        // 200,000 points although the engine hasn't moved.
        s.backgroundMode = BackgroundMode::orvelCharcoal;
        driver->setSettings(s);
        const QImage& frame = driver->frame({500, 400}, 1, &changed);
        QCOMPARE(area(changed), 500LL * 400);
        // The first and last pixels are opposite corners of the image, so the new colour has to
        // reach both ends.
        QCOMPARE(frame.pixel(0, 0), qRgb(19, 19, 21));
        QCOMPARE(frame.pixel(499, 399), qRgb(19, 19, 21));
    }

    // Settings given to the driver must read back the same from the driver and from its engine, so
    // the two can't drift apart.
    void settingsLiveInTheEngine() {
        VyrnSettings s;
        auto driver = makeDriver(s);
        s.speed = 2.5;
        driver->setSettings(s);
        QCOMPARE(driver->settings(), s);
        QCOMPARE(driver->engine().settings(), s);
    }
};

QTEST_MAIN(FrameDriverTest)
#include "FrameDriverTest.moc"
