/*
 * Checks the engine's clock: holding a creature, morphing to the next, jumping, pausing, saving
 * and resuming. Real time is clamped per step and drives the save interval; multiplied by the
 * speed it becomes engine time, which drives the phase of the hold or morph. Most tests build an
 * engine on a small library with pinned draws and an in-memory playback store, force a state
 * through the test access, then step and compare exact values. A stored position must be in place
 * before construction, because the constructor reads it. Offsets that align outlines are compared
 * with a slow reference search.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "support/EngineSupport.h"
#include "support/EngineTestAccess.h"
#include "support/TestLibrary.h"
#include "settings/VyrnStatePersistence.h"

using namespace umbrascope;

using umbrascope::engine::EngineTestAccess;
using umbrascope::engine::FreeStrand;
using umbrascope::engine::PointList;

using Access = EngineTestAccess;
using test::MemoryPlayback;
using test::options;
using test::pinned;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

VyrnSettings timed(double hold, double morph, double speed) {
    VyrnSettings s;
    s.holdSeconds = hold;
    s.morphSeconds = morph;
    s.speed = speed;
    return s;
}

// Ids 1 … 10 (generation 1) then 152 … 161 (generation 2).
std::shared_ptr<const VyrnDataset> twoGenerations() {
    // Index and id differ here: indices 0 to 9 are generation 1 and 10 to 19 generation 2. The
    // expected values in the tests that use this library are indices.
    std::vector<std::int64_t> ids;
    for (int i = 1; i <= 10; ++i) ids.push_back(i);
    for (int i = 152; i <= 161; ++i) ids.push_back(i);
    return test::libraryWithIds(ids);
}

VyrnSettings generationsOnly(std::vector<std::int64_t> gens) {
    VyrnSettings s;
    s.poolMode = PoolMode::generations;
    s.selectedGenerations = std::move(gens);
    return s;
}

// The plain definition: every even offset, every fourth sample, first minimum wins.
int referenceBestShift(const PointList& a, const PointList& b) {
    // A shift s pairs point k of a with point k + s of b, wrapping at 160. That makes 80
    // candidates of 40 samples each, costed by squared distance.
    int best = -1;
    double bestCost = 0;
    for (int s = 0; s < 160; s += 2) {
        double cost = 0;
        for (int k = 0; k < 160; k += 4) {
            const int j = (k + s) % 160;
            cost += std::pow(a[2 * k] - b[2 * j], 2) + std::pow(a[2 * k + 1] - b[2 * j + 1], 2);
        }
        // best below 0 marks the first round, which is taken whatever it costs. The strict
        // comparison then keeps the smaller shift on a tie.
        if (best < 0 || cost < bestCost) best = s, bestCost = cost;
    }
    return best;
}

PointList pseudoRandomOutline(std::uint32_t seed) {
    PointList p{};
    for (auto& v : p) {
        seed = seed * 1664525u + 1013904223u;
        // Dropping 8 bits leaves 24, so dividing by 2^24 gives 0 up to but not including 1, and
        // the result lies between -0.5 and 0.5.
        v = static_cast<double>(seed >> 8) / (1 << 24) - 0.5;
    }
    return p;
}

PointList circle(double radius, double phase = 0) {
    PointList p{};
    for (int k = 0; k < 160; ++k) {
        const double t = 2 * std::numbers::pi * k / 160 + phase;
        p[2 * k] = radius * std::cos(t);
        p[2 * k + 1] = radius * std::sin(t);
    }
    return p;
}

}  // namespace

TEST(Timeline, HoldAndMorphLastTheirSecondsOfEngineTimeWithFloors) {
    const auto lib = test::libraryOfSize(6);
    struct Case {
        const char* name;
        VyrnSettings settings;
        double stepMs;
        double morphStartsAt;  // real ms
        double morphEndsAt;
    };
    // Expected times are the engine time divided by the speed: at speed 0.5 the 5000 ms hold ends
    // at 10000 and the 2000 ms morph at 14000. The floors are 200 ms for a hold and 100 ms for a
    // morph, so zero or negative seconds give 200 and 300.
    const std::vector<Case> cases{
        {"defaults", timed(5, 2, 1), 10, 5000, 7000},
        {"zero seconds hit the floors", timed(0, 0, 1), 10, 200, 300},
        {"half speed doubles real time", timed(5, 2, 0.5), 10, 10000, 14000},
        {"double speed halves it", timed(5, 2, 2), 10, 2500, 3500},
        {"negative seconds hit the floors", timed(-3, -1, 1), 10, 200, 300},
    };
    for (const auto& c : cases) {
        MemoryPlayback playback;
        VyrnFourierEngine engine(*lib, c.settings, options(pinned({0.0}), playback.store()));
        const int first = engine.currentIndex();
        // The announced next creature is read before stepping, since the finished morph must land
        // on exactly this one.
        const int second = engine.nextIndexValue();
        double real = 0, started = -1, ended = -1;
        // The limit on real time ends the loop if a morph never completes; ended then stays -1 and
        // the checks below fail.
        while (ended < 0 && real < 60000) {
            // Looking at the state before and after the step dates each change to the end of the
            // step that caused it.
            const bool before = engine.isMorphing();
            engine.step(c.stepMs);
            real += c.stepMs;
            if (!before && engine.isMorphing()) started = real;
            if (before && !engine.isMorphing()) ended = real;
        }
        EXPECT_DOUBLE_EQ(started, c.morphStartsAt) << c.name;
        EXPECT_DOUBLE_EQ(ended, c.morphEndsAt) << c.name;
        EXPECT_EQ(engine.currentIndex(), second) << c.name;
        EXPECT_EQ(engine.nextIndexValue(), engine.computeNextIndex(second)) << c.name;
        // Completing a morph moves the stage on by one and puts the creature just left into the
        // history.
        EXPECT_EQ(engine.stage(), 1) << c.name;
        EXPECT_EQ(Access::sequencer(engine).history(), std::deque<int>{first}) << c.name;
    }
}

TEST(Timeline, SavesAtMorphStartAndEndAndEverySecondOfRealTime) {
    const auto lib = test::libraryOfSize(6);
    MemoryPlayback playback;
    VyrnFourierEngine engine(*lib, timed(5, 2, 0.5), options(pinned({0.25}), playback.store()));
    std::vector<double> savedAt;
    VyrnPlaybackState atLastSave;
    double real = 0;
    for (int i = 0; i < 1450; ++i) {  // 14.5 s of real time, 10 ms ticks
        // A save shows as a longer list. The engine state is copied right after that step, to
        // compare it with what was written.
        const auto before = playback.saves.size();
        engine.step(10);
        real += 10;
        if (playback.saves.size() != before) {
            savedAt.push_back(real);
            atLastSave = engine.playbackState();
        }
    }
    // Seconds 1–9 by the interval, 10 the morph start (interval restarts), 14 the morph end.
    EXPECT_EQ(savedAt, (std::vector<double>{1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000, 11000, 12000,
                                            13000, 14000}));
    // At speed 0.5 the 14 s of real time are 7 s of engine time, 5 of hold and 2 of morph, so the
    // last save finds creature 1 at the very start of its hold.
    const VyrnPlaybackState& last = playback.saves.back();
    EXPECT_EQ(last, atLastSave);
    EXPECT_EQ(last.currentIndex, 1);
    EXPECT_EQ(last.nextIndex, 2);
    EXPECT_EQ(last.stage, 1);
    EXPECT_FALSE(last.isMorphing);
    EXPECT_EQ(last.phaseTimeMs, 0);
    EXPECT_DOUBLE_EQ(last.timeMs, 15000 + 7000);  // 0.25 × 60000 + 7 s of engine time
    // driftU makes one turn in 6000 ms of engine time and keeps only the fraction: 0.25 + 1.1667 =
    // 1.4167 becomes 0.4167.
    EXPECT_NEAR(last.driftU, std::fmod(0.25 + 7000.0 / 6000, 1.0), 1e-9);
}

TEST(Timeline, StepsAreClampedToAHundredMilliseconds) {
    const auto lib = test::libraryOfSize(3);
    struct Case {
        double dt;
        double engineAdvance;
        double realAdvance;
    };
    // The clamp to 0 to 100 ms comes before the speed: 5000 becomes 100, and 100 x 1.5 = 150 ms of
    // engine time. Negative infinity and NaN count as 0, positive infinity as a full 100.
    const std::vector<Case> cases{{5000, 150, 100}, {100, 150, 100}, {40, 60, 40}, {-20, 0, 0}, {kNaN, 0, 0},
                                  {kInf, 150, 100}, {-kInf, 0, 0}};
    for (const auto& c : cases) {
        // The 50 s hold keeps a step from ending the phase, which would set it back to 0 and hide
        // the advance.
        VyrnFourierEngine engine(*lib, timed(50, 2, 1.5), options(pinned({0.5})));
        const double t0 = engine.timeMs(), p0 = engine.phaseTimeMs();
        engine.step(c.dt);
        EXPECT_DOUBLE_EQ(engine.timeMs() - t0, c.engineAdvance) << c.dt;
        EXPECT_DOUBLE_EQ(engine.phaseTimeMs() - p0, c.engineAdvance) << c.dt;
        // The save interval counts the clamped real time, without the speed.
        EXPECT_DOUBLE_EQ(Access::saveAccumMs(engine), c.realAdvance) << c.dt;
    }
}

TEST(Timeline, UnusableSpeedStopsTheClockInsteadOfCorruptingIt) {
    const auto lib = test::libraryOfSize(3);
    for (double speed : {-1.0, kNaN, kInf, 0.0}) {
        VyrnFourierEngine engine(*lib, timed(5, 2, speed), options(pinned({0.5})));
        const double t0 = engine.timeMs();
        for (int i = 0; i < 10; ++i) engine.step(16);
        // The comparison is exact: an unusable speed adds nothing at all, and no NaN may reach the
        // clock, where it would stay.
        EXPECT_EQ(engine.timeMs(), t0) << speed;
        EXPECT_EQ(engine.phaseTimeMs(), 0) << speed;
    }
}

TEST(Timeline, PausedEngineStandsStillButEasesColoursAndSaves) {
    const auto lib = test::libraryOfSize(4);
    MemoryPlayback playback;
    VyrnFourierEngine engine(*lib, timed(0, 2, 1), options(pinned({0.5}), playback.store()));
    // This leaves the engine 50 ms into a hold of 200 ms, so the hold would end during the steps
    // below if pausing did not stop the phase.
    engine.step(50);
    engine.isPaused = true;
    const double t0 = engine.timeMs(), p0 = engine.phaseTimeMs();
    const FreeStrand free0 = Access::freeStrand(Access::motion(engine));
    VyrnSettings orvel = engine.settings();
    orvel.colorMode = ColorMode::custom;
    orvel.customStrand1 = {0, 0, 255};
    engine.updateSettings(orvel);
    const RGBColor c0 = engine.playbackState().isMorphing ? RGBColor{} : Access::colors(engine).curColors()[0];

    for (int i = 0; i < 100; ++i) engine.step(16);  // 1.6 s, past the 200 ms hold floor
    EXPECT_EQ(engine.timeMs(), t0);
    EXPECT_EQ(engine.phaseTimeMs(), p0);
    EXPECT_FALSE(engine.isMorphing());
    EXPECT_EQ(Access::freeStrand(Access::motion(engine)), free0);
    // The interval has seen 50 + 1600 = 1650 ms, which passes 1000 once.
    EXPECT_EQ(playback.saves.size(), 1u);  // at 1000 ms of real time
    EXPECT_NE(Access::colors(engine).curColors()[0], c0);
    // After 1600 ms a share of e^(-13.6) is left, about 0.0003 of 255 colour steps, within the
    // tolerance.
    EXPECT_NEAR(Access::colors(engine).curColors()[0].b, 255, 1e-3);

    // A paused morph completes only when a settings change shortens it below the time spent.
    engine.isPaused = false;
    // The jump starts a morph from phase 0, and the two steps bring it to 200 ms of its 2000.
    engine.jumpTo(3);
    engine.step(100);
    engine.step(100);
    engine.isPaused = true;
    for (int i = 0; i < 50; ++i) engine.step(16);
    EXPECT_TRUE(engine.isMorphing());
    VyrnSettings shorter = engine.settings();
    // The new length of 100 ms is below the 200 ms already spent. The next step therefore finds
    // the morph finished, although the pause adds no time.
    shorter.morphSeconds = 0.1;
    engine.updateSettings(shorter);
    engine.step(16);
    EXPECT_FALSE(engine.isMorphing());
    EXPECT_EQ(engine.currentIndex(), 3);
}

TEST(Timeline, ResumesFromASavedPositionAndRefusesUnusableOnes) {
    const auto lib = twoGenerations();
    struct Case {
        const char* name;
        VyrnSettings settings;
        std::optional<VyrnPlaybackState> saved;
        int current, next, stage;
        bool morphing;
        double phase, time, driftU;
    };
    const VyrnSettings all;
    // Pinned draws are all 0.5: a fresh clock is 30000 and a fresh driftU 0.5.
    const std::vector<Case> cases{
        {"bad next, stage 4, morphing", all, VyrnPlaybackState{12, -3, 4, true, 700, 1234, 0.1}, 12, 13, 1, true,
         700, 1234, 0.1},
        {"next kept when a member", all, VyrnPlaybackState{12, 5, 2, false, 300, 10, 0.2}, 12, 5, 2, false, 300, 10,
         0.2},
        {"next beyond the library", all, VyrnPlaybackState{19, 20, 0, false, 0, 10, 0.2}, 19, 0, 0, false, 0, 10, 0.2},
        {"stage -1 gives 2", all, VyrnPlaybackState{3, 4, -1, false, 0, 10, 0.2}, 3, 4, 2, false, 0, 10, 0.2},
        {"negative phase gives 0", all, VyrnPlaybackState{3, 4, 0, true, -5, 10, 0.2}, 3, 4, 0, true, 0, 10, 0.2},
        {"NaN phase gives 0", all, VyrnPlaybackState{3, 4, 0, true, kNaN, 10, 0.2}, 3, 4, 0, true, 0, 10, 0.2},
        {"infinite phase gives 0", all, VyrnPlaybackState{3, 4, 0, true, kInf, 10, 0.2}, 3, 4, 0, true, 0, 10, 0.2},
        {"driftU wraps 3.25", all, VyrnPlaybackState{3, 4, 0, false, 0, 10, 3.25}, 3, 4, 0, false, 0, 10, 0.25},
        {"driftU wraps -0.25", all, VyrnPlaybackState{3, 4, 0, false, 0, 10, -0.25}, 3, 4, 0, false, 0, 10, 0.75},
        {"infinite driftU is drawn", all, VyrnPlaybackState{3, 4, 0, false, 0, 10, kInf}, 3, 4, 0, false, 0, 10, 0.5},
        {"NaN clock is drawn", all, VyrnPlaybackState{3, 4, 0, false, 0, kNaN, 0.2}, 3, 4, 0, false, 0, 30000, 0.2},
        {"current outside the pool: fresh start", generationsOnly({2}), VyrnPlaybackState{3, 4, 1, true, 50, 10, 0.2},
         10, 11, 0, false, 0, 10, 0.2},
        {"current beyond the library: fresh start", all, VyrnPlaybackState{20, 4, 1, true, 50, 10, 0.2}, 0, 1, 0,
         false, 0, 10, 0.2},
        {"negative current: fresh start", all, VyrnPlaybackState{-1, 4, 1, true, 50, 10, 0.2}, 0, 1, 0, false, 0, 10,
         0.2},
        {"nothing saved", all, std::nullopt, 0, 1, 0, false, 0, 30000, 0.5},
    };
    for (const auto& c : cases) {
        MemoryPlayback playback;
        // The store is filled before the engine exists, since the position is taken up during
        // construction.
        playback.stored = c.saved;
        VyrnFourierEngine engine(*lib, c.settings, options(pinned({0.5}), playback.store()));
        EXPECT_EQ(engine.currentIndex(), c.current) << c.name;
        EXPECT_EQ(engine.nextIndexValue(), c.next) << c.name;
        EXPECT_EQ(engine.stage(), c.stage) << c.name;
        EXPECT_EQ(engine.isMorphing(), c.morphing) << c.name;
        EXPECT_EQ(engine.phaseTimeMs(), c.phase) << c.name;
        EXPECT_EQ(engine.timeMs(), c.time) << c.name;
        EXPECT_DOUBLE_EQ(Access::freeStrand(Access::motion(engine)).driftU, c.driftU) << c.name;
        EXPECT_TRUE(playback.saves.empty()) << c.name;  // reading never writes
    }
}

TEST(Timeline, ResumingMidMorphComputesTheShiftsAtOnce) {
    const auto lib = test::libraryOfSize(20);
    MemoryPlayback playback;
    // The saved next of -3 is unusable and becomes 13, so the morph that resumes runs from 12 to
    // 13.
    playback.stored = VyrnPlaybackState{12, -3, 4, true, 700, 1234, 0.1};
    VyrnFourierEngine engine(*lib, VyrnSettings{}, options(pinned({0.3}), playback.store()));
    auto& shapes = Access::shapes(engine);
    // The handles from getShape are not kept, so a and b rely on the cache still holding both
    // shapes. Asking for many more shapes here would evict them.
    const PointList& a = shapes.getShape(12)->full;
    const PointList& b = shapes.getShape(13)->full;
    const PointList& f = Access::freeStrand(Access::motion(engine)).buf;
    // Stage 1: strand 2 is main, strand 1 echo, strand 0 free.
    EXPECT_EQ(Access::shifts(engine), (std::array<int, 3>{referenceBestShift(f, b), referenceBestShift(a, f),
                                                          referenceBestShift(a, b)}));
    EXPECT_GT(engine.morphProgress(), 0);
}

TEST(Timeline, BestShiftMatchesTheBruteForceReference) {
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        const PointList a = pseudoRandomOutline(seed), b = pseudoRandomOutline(seed * 7919u);
        EXPECT_EQ(VyrnFourierEngine::bestShift(a, b), referenceBestShift(a, b)) << seed;
    }
    // b is a smooth outline with its numbering rotated: point (k + 10) of b is point k of a.
    PointList a = circle(1.0);
    // Stretching only x, with three waves around the circle, breaks the symmetry, so one rotation
    // fits better than the others.
    for (int k = 0; k < 160; ++k) a[2 * k] *= 1.3 + 0.2 * std::sin(3 * 2 * std::numbers::pi * k / 160);
    PointList b10{}, b11{};
    for (int k = 0; k < 160; ++k)
        for (int c = 0; c < 2; ++c) {
            b10[2 * ((k + 10) % 160) + c] = a[2 * k + c];
            b11[2 * ((k + 11) % 160) + c] = a[2 * k + c];
        }
    EXPECT_EQ(VyrnFourierEngine::bestShift(a, b10), 10);
    // The true offset 11 is odd and only even ones are tried, so the answer is one of its two
    // neighbours.
    const int odd = VyrnFourierEngine::bestShift(a, b11);
    EXPECT_TRUE(odd == 10 || odd == 12);
    EXPECT_EQ(odd, referenceBestShift(a, b11));
    // On a circle offsets 10 and 12 cost the same: the smaller one wins.
    const PointList ring = circle(1.0);
    // The phase turns the second circle back by 11 samples, which leaves 10 and 12 one sample off
    // on either side.
    EXPECT_EQ(VyrnFourierEngine::bestShift(ring, circle(1.0, -11 * 2 * std::numbers::pi / 160)), 10);
    EXPECT_EQ(VyrnFourierEngine::bestShift(ring, ring), 0);
}

TEST(Timeline, MorphStartAlignsEachStrandByItsRole) {
    // Circles rotated against each other, so each pair has one clear best offset.
    std::vector<std::int16_t> coeffs(3 * 16, 0);
    const std::array<double, 3> turn{0, 0.5, 1.9};
    for (int i = 0; i < 3; ++i) {
        // The values at 16i and 16i + 1 are the real and imaginary part for frequency +1: radius
        // 0.8 if the scale is 1000, started at the given angle. The value at 16i + 4 belongs to
        // frequency +2.
        coeffs[static_cast<std::size_t>(16 * i)] = static_cast<std::int16_t>(std::lround(800 * std::cos(turn[i])));
        coeffs[static_cast<std::size_t>(16 * i + 1)] = static_cast<std::int16_t>(std::lround(800 * std::sin(turn[i])));
        coeffs[static_cast<std::size_t>(16 * i + 4)] = 90;  // a two-lobed dent makes the offsets unique
    }
    const auto lib = test::libraryWithIds({1, 2, 3}, 4, coeffs);
    for (int stage = 0; stage < 3; ++stage) {
        VyrnFourierEngine engine(*lib, timed(0, 2, 1), options(pinned({0.2})));
        Access::setStage(engine, stage);
        // The jump starts a morph from 0 to 2 at once, and that start computes the shifts checked
        // below.
        engine.jumpTo(2);
        auto& shapes = Access::shapes(engine);
        const PointList& a = shapes.getShape(0)->full;
        const PointList& b = shapes.getShape(2)->full;
        const PointList& f = Access::freeStrand(Access::motion(engine)).buf;
        // Each stage moves the roles one strand on: at stage 2 the main strand is 0, the echo 2
        // and the free strand 1.
        const int mainStrand = (stage + 1) % 3, echo = stage, free = (stage + 2) % 3;
        EXPECT_EQ(Access::shifts(engine)[mainStrand], referenceBestShift(a, b)) << stage;
        EXPECT_EQ(Access::shifts(engine)[echo], referenceBestShift(a, f)) << stage;
        EXPECT_EQ(Access::shifts(engine)[free], referenceBestShift(f, b)) << stage;
        // Creature 2 is turned by 1.9 radians against creature 0, about 48 of 160 samples, so a
        // shift of 0 would mean that no alignment took place.
        EXPECT_NE(Access::shifts(engine)[mainStrand], 0) << stage;
    }
}

TEST(Timeline, JumpsStartAFullMorphAndCountMorphsSixtyMillisecondsIn) {
    const auto lib = test::libraryOfSize(8);
    struct Case {
        const char* name;
        bool morphing;
        double phase;
        int target;
        bool startsMorph;
        int current, stage, saves;
        int reports;  // completing the running morph puts its target on screen
    };
    // The engine holds 0 with next 1 at stage 0, or morphs 0 → 1 `phase` ms in.
    const std::vector<Case> cases{
        {"to another creature while holding", false, 300, 5, true, 0, 0, 1, 0},
        {"to the held creature while holding", false, 300, 0, false, 0, 0, 0, 0},
        {"out of range below", false, 300, -1, false, 0, 0, 0, 0},
        {"out of range above", false, 300, 8, false, 0, 0, 0, 0},
        {"59 ms into a morph: abandoned", true, 59, 5, true, 0, 0, 1, 0},
        {"60 ms into a morph: completed first", true, 60, 5, true, 1, 1, 1, 1},
        {"back to the creature morphed from", true, 500, 0, true, 1, 1, 1, 1},
        {"out of range while morphing", true, 500, 99, false, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        MemoryPlayback playback;
        VyrnFourierEngine engine(*lib, timed(5, 2, 1), options(pinned({0.0}), playback.store()));
        ASSERT_EQ(engine.currentIndex(), 0);
        Access::setMorph(engine, c.morphing, c.phase);
        int calls = 0;
        engine.onActiveItemChange = [&](const VyrnItem&) { ++calls; };
        // A step without time lets the engine report the creature on screen. The counter is then
        // reset, so that only reports caused by the jump are counted.
        engine.step(0);
        calls = 0;
        const double accum = Access::saveAccumMs(engine);
        engine.jumpTo(c.target);
        EXPECT_EQ(engine.currentIndex(), c.current) << c.name;
        EXPECT_EQ(engine.stage(), c.stage) << c.name;
        EXPECT_EQ(static_cast<int>(playback.saves.size()), c.saves) << c.name;
        EXPECT_EQ(Access::saveAccumMs(engine), accum) << c.name;  // a jump's save keeps the interval
        if (c.startsMorph) {
            EXPECT_TRUE(engine.isMorphing()) << c.name;
            EXPECT_EQ(engine.nextIndexValue(), c.target) << c.name;
            EXPECT_EQ(engine.phaseTimeMs(), 0) << c.name;
            // The one save describes the new morph at phase 0, also when the old morph was
            // completed first.
            EXPECT_EQ(playback.saves.back(), engine.playbackState()) << c.name;
        } else {
            EXPECT_EQ(engine.isMorphing(), c.morphing) << c.name;
            EXPECT_EQ(engine.phaseTimeMs(), c.phase) << c.name;
        }
        EXPECT_EQ(calls, c.reports) << c.name;
    }
}

TEST(Timeline, PausedJumpWaitsAndAJumpOutsideThePoolRejoinsIt) {
    const auto lib = twoGenerations();
    VyrnFourierEngine engine(*lib, generationsOnly({1}), options(pinned({0.0})));
    engine.isPaused = true;
    engine.jumpTo(15);  // generation 2: not in the pool
    // These 3 s do not move the morph, since a paused jump starts its morph but adds no phase.
    for (int i = 0; i < 30; ++i) engine.step(100);
    EXPECT_TRUE(engine.isMorphing());
    EXPECT_EQ(engine.morphProgress(), 0);
    EXPECT_EQ(engine.displayedItem()->index, 0);
    engine.isPaused = false;
    // Two seconds are enough to complete the morph but too short to use up the hold that follows.
    for (int i = 0; i < 20; ++i) engine.step(100);
    EXPECT_FALSE(engine.isMorphing());
    EXPECT_EQ(engine.currentIndex(), 15);
    // Creature 15 has no place in the pool to step from, so playback goes on at the pool's start.
    EXPECT_EQ(engine.nextIndexValue(), 0);  // the pool's first creature
}

TEST(Timeline, SettingsChangesMoveOrKeepTheNextCreature) {
    const auto lib = twoGenerations();
    struct Case {
        const char* name;
        VyrnSettings before;
        bool morphing;
        int next;  // set before the change
        VyrnSettings after;
        bool jumps;
        int expectNext;
        bool expectMorphing;
    };
    VyrnSettings dex = generationsOnly({1, 2});
    dex.order = PlaybackOrder::dex;
    VyrnSettings closest12 = generationsOnly({1, 2});
    // The current creature is 3 in each case. Generation 1 covers indices 0 to 9 and generation 2
    // covers 10 to 19, so next 12 is lost when only generation 1 remains, and the member after 3
    // is 4. Since ids rise with the index, dex order gives 4 as well.
    const std::vector<Case> cases{
        {"current drops out: jump to the new pool's first", generationsOnly({1}), false, 1, generationsOnly({2}), true,
         10, true},
        {"next drops out mid-morph: jump to the following member", generationsOnly({1, 2}), true, 12,
         generationsOnly({1}), true, 4, true},
        {"pool change keeps current while holding: next recomputed", generationsOnly({1, 2}), false, 7,
         generationsOnly({1}), false, 4, false},
        {"pool change mid-morph with next still in: next recomputed", generationsOnly({1, 2}), true, 7,
         generationsOnly({1}), false, 4, true},
        {"order change while holding: next follows the new order", closest12, false, 7, dex, false, 4, false},
        {"order change mid-morph: nothing until it completes", closest12, true, 7, dex, false, 7, true},
        {"visual change: nothing moves", closest12, false, 7, [] {
             VyrnSettings s = generationsOnly({1, 2});
             s.scale = 2;
             return s;
         }(), false, 7, false},
    };
    for (const auto& c : cases) {
        VyrnFourierEngine engine(*lib, c.before, options(pinned({0.0})));
        Access::setIndices(engine, 3, c.next);
        // A phase of 30 ms is below the 60 ms at which a jump would first complete the running
        // morph, so current stays 3 even in the cases that jump.
        Access::setMorph(engine, c.morphing, c.morphing ? 30 : 400);
        engine.updateSettings(c.after);
        EXPECT_EQ(engine.settings(), c.after) << c.name;
        EXPECT_EQ(engine.nextIndexValue(), c.expectNext) << c.name;
        EXPECT_EQ(engine.isMorphing(), c.expectMorphing) << c.name;
        // A jump starts its morph at 0. Without one the phase goes on from where it was, even if
        // next was replaced.
        if (c.jumps) EXPECT_EQ(engine.phaseTimeMs(), 0) << c.name;
        else EXPECT_EQ(engine.phaseTimeMs(), c.morphing ? 30 : 400) << c.name;
        EXPECT_EQ(engine.currentIndex(), 3) << c.name;
    }

    // After a morph that ignored an order change, the following creature obeys it.
    VyrnFourierEngine engine(*lib, timed(0, 0, 1), options(pinned({0.0})));
    Access::setIndices(engine, 3, 7);
    Access::setMorph(engine, true, 30);
    VyrnSettings random = timed(0, 0, 1);
    random.order = PlaybackOrder::random;
    engine.updateSettings(random);
    EXPECT_EQ(engine.nextIndexValue(), 7);
    // The phase reaches 30 + 100 = 130 ms, past the 100 ms floor, so the morph completes on 7 and
    // the new order is used for the first time.
    engine.step(100);
    EXPECT_EQ(engine.currentIndex(), 7);
    EXPECT_EQ(engine.nextIndexValue(), 0);  // draw 0.0 picks the first member
}

TEST(Timeline, EmptyLibraryOnlyStoresSettingsAndPaintsTheBackground) {
    const auto lib = VyrnDataset::empty();
    MemoryPlayback playback;
    playback.stored = VyrnPlaybackState{3, 4, 1, true, 50, 10, 0.2};
    VyrnFourierEngine engine(*lib, VyrnSettings{}, options(pinned({0.5}), playback.store()));
    int calls = 0;
    engine.onActiveItemChange = [&](const VyrnItem&) { ++calls; };
    // Twenty seconds of steps neither move the clock nor cause a save, although the interval would
    // have passed many times.
    for (int i = 0; i < 200; ++i) engine.step(100);
    engine.jumpTo(0);
    VyrnSettings s;
    s.poolMode = PoolMode::popular;
    engine.updateSettings(s);
    EXPECT_EQ(engine.settings(), s);
    EXPECT_EQ(engine.currentIndex(), 0);
    EXPECT_FALSE(engine.isMorphing());
    // The clock comes from the stored state, while its creature 3 cannot be used in an empty
    // library and index 0 takes its place.
    EXPECT_EQ(engine.timeMs(), 10);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(playback.saves.empty());
}

// Only the programs keep the user's position: an engine built with default options neither
// resumes from the saved position nor overwrites it.
TEST(Timeline, DefaultOptionsLeaveTheUsersPositionAlone) {
    const auto lib = test::libraryOfSize(6);
    const VyrnPlaybackState saved{4, 5, 1, false, 100, 200, 0.25};
    // This writes through the real persistence and not the in-memory store. It must succeed, or
    // the comparison at the end would say nothing.
    ASSERT_TRUE(VyrnStatePersistence::save(saved));
    VyrnFourierEngine engine(*lib, timed(0, 0, 1));
    EXPECT_NE(engine.timeMs(), saved.timeMs);
    // With a 200 ms hold and a 100 ms morph, 3 s bring about ten morphs and several full seconds,
    // each a moment at which an engine with a store would save.
    for (int i = 0; i < 30; ++i) engine.step(100);
    EXPECT_EQ(VyrnStatePersistence::load(), saved);
}
