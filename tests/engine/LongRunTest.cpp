#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "engine/CanvasRecorder.h"
#include "support/EngineSupport.h"
#include "support/TestLibrary.h"

using namespace umbrascope;

using umbrascope::engine::CanvasRecorder;

namespace {

constexpr double kFrameMs = 1000.0 / 60;
constexpr double kWidth = 800, kHeight = 600;

// Every coordinate of every stroke of one frame.
std::vector<double> frame(VyrnFourierEngine& engine) {
    CanvasRecorder canvas;
    engine.draw(canvas, kWidth, kHeight);
    std::vector<double> points;
    for (const auto& stroke : canvas.strokes())
        points.insert(points.end(), stroke.path.coords().begin(), stroke.path.coords().end());
    return points;
}

// The largest movement of any coordinate from one frame to the next, over a few frames of a
// hold (where the picture moves only by the smooth organic motion); nothing when the window
// holds a morph or a change of creature.
std::optional<double> holdMotion(VyrnFourierEngine& engine) {
    const int creature = engine.currentIndex();
    std::vector<double> previous = frame(engine);
    double largest = 0;
    for (int k = 0; k < 4; ++k) {
        engine.step(kFrameMs);
        if (engine.isMorphing() || engine.currentIndex() != creature) return std::nullopt;
        const std::vector<double> next = frame(engine);
        if (next.size() != previous.size()) return std::nullopt;
        for (std::size_t i = 0; i < next.size(); ++i) largest = std::max(largest, std::abs(next[i] - previous[i]));
        previous = next;
    }
    return largest;
}

std::size_t heapInUse() { return mallinfo2().uordblks; }

}  // namespace

// Twenty-four hours of animation time at the highest speed the controls offer, at the 60 Hz
// cadence: the clock advances by exactly what it is given, every drawn coordinate stays finite
// and near the canvas, the picture still moves as smoothly at the end as at the start (a
// clock that lost precision would freeze it or make it jump), and the heap does not grow.
TEST(LongRun, TwentyFourHoursOfAnimationAtTopSpeed) {
    const auto lib = test::libraryOfSize(12);
    VyrnSettings s;
    s.speed = 3.0;
    s.holdSeconds = 2;
    s.morphSeconds = 1;
    std::mt19937_64 generator(7);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    VyrnFourierEngine engine(*lib, s, test::options([&] { return uniform(generator); }));

    std::optional<double> early;
    for (int i = 0; i < 2000 && !early; ++i) early = holdMotion(engine);
    ASSERT_TRUE(early);
    ASSERT_GT(*early, 0);

    constexpr double kDayMs = 24 * 3600 * 1000.0;
    const auto stepsPerDay = static_cast<long>(kDayMs / s.speed / kFrameMs);
    std::size_t heapAfterWarmUp = 0;
    double expectedTime = engine.timeMs();
    for (long i = 0; i < stepsPerDay; ++i) {
        engine.step(kFrameMs);
        expectedTime += s.speed * kFrameMs;
        if (i == stepsPerDay / 24) heapAfterWarmUp = heapInUse();
        if (i % 5000 == 0) {
            for (const double c : frame(engine)) {
                ASSERT_TRUE(std::isfinite(c)) << "step " << i;
                ASSERT_LT(std::abs(c), 4 * kWidth) << "step " << i;
            }
        }
    }
    EXPECT_NEAR(engine.timeMs(), expectedTime, 1e-6 * kDayMs);
    EXPECT_GE(engine.timeMs(), kDayMs);

    std::optional<double> late;
    for (int i = 0; i < 2000 && !late; ++i) late = holdMotion(engine);
    ASSERT_TRUE(late);
    EXPECT_GT(*late, *early / 10) << "the picture nearly stopped";
    EXPECT_LT(*late, *early * 10) << "the picture jumps";
    EXPECT_LE(heapInUse(), heapAfterWarmUp + 64 * 1024);
}
