/*
 * Checks how the engine chooses the creature that comes next, came before or is shown first, and
 * when the creature on screen counts as changed. Draws are pinned, so random playback has exact
 * answers, and pools are written straight into the sequencer to get whatever membership a case
 * needs. With an engine, that overwrite must come after construction, because the constructor
 * fills in a pool of its own. The last tests leave the sequencer aside and set indices and morph
 * phase by hand, to pin the moment at which the shown item switches, and then the easing curve.
 */
#include <gtest/gtest.h>

#include <deque>
#include <map>

#include "support/EngineSupport.h"
#include "support/EngineTestAccess.h"
#include "support/TestLibrary.h"

using namespace umbrascope;

using umbrascope::engine::EngineTestAccess;
using umbrascope::engine::Sequencer;
using umbrascope::engine::easedMorphProgress;
using Access = EngineTestAccess;
using test::pinned;

namespace {

VyrnSettings ordered(PlaybackOrder order) {
    VyrnSettings s;
    s.order = order;
    return s;
}

// A pool over a library of `size` creatures holding exactly `closest` (ids = index + 1 unless given).
VyrnDataset::Pool poolOf(const VyrnDataset& lib, std::vector<int> closest) {
    // closest keeps the caller's order, while dex holds the same library indices sorted by
    // creature id. Both lists must have the same length, since the loop below walks them with one
    // counter.
    VyrnDataset::Pool p;
    p.closest = closest;
    p.dex = closest;
    std::stable_sort(p.dex.begin(), p.dex.end(), [&](int a, int b) { return lib.items[a].id < lib.items[b].id; });
    // The position tables invert the lists, from library index to place in the list, with -1 for a
    // creature that is not a member. For members {4, 7, 9} of ten creatures, posClosest[7] is 1
    // and posClosest[5] stays -1.
    p.posClosest.assign(static_cast<std::size_t>(lib.count), -1);
    p.posDex.assign(static_cast<std::size_t>(lib.count), -1);
    for (std::size_t k = 0; k < closest.size(); ++k) {
        p.posClosest[static_cast<std::size_t>(p.closest[k])] = static_cast<int>(k);
        p.posDex[static_cast<std::size_t>(p.dex[k])] = static_cast<int>(k);
    }
    return p;
}

}  // namespace

TEST(Sequencing, NextAndPreviousInClosestAndDexOrder) {
    const auto lib = test::libraryWithIds({10, 20, 30, 40, 50, 60, 70, 80, 90, 100});
    struct Case {
        const char* name;
        PlaybackOrder order;
        std::vector<int> members;
        int from;
        int next;
        int prev;
    };
    // dex over members {0, 1, 2} with ids 10, 20, 30 is the library order; use a shuffled-id library for dex below.
    const std::vector<Case> cases{
        {"closest wraps after the last", PlaybackOrder::closest, {4, 7, 9}, 9, 4, 7},
        {"closest wraps before the first", PlaybackOrder::closest, {4, 7, 9}, 4, 7, 9},
        {"closest from outside the pool", PlaybackOrder::closest, {4, 7, 9}, 5, 4, 4},
        {"closest single member", PlaybackOrder::closest, {3}, 3, 3, 3},
        {"dex from outside the pool", PlaybackOrder::dex, {4, 7, 9}, 0, 4, 4},
    };
    for (const auto& c : cases) {
        VyrnFourierEngine engine(*lib, ordered(c.order), test::options(pinned({0.0})));
        Access::sequencer(engine).pool = poolOf(*lib, c.members);
        EXPECT_EQ(engine.computeNextIndex(c.from), c.next) << c.name;
        EXPECT_EQ(engine.computePrevIndex(c.from), c.prev) << c.name;
    }

    // Sorted by id the creatures are 1 (id 1), 2 (id 4) and 0 (id 25). Index 0 is therefore last
    // in dex order: its next wraps to 1, and the previous of 1 wraps back to 0.
    const auto shuffled = test::libraryWithIds({25, 1, 4});  // dex = [1, 2, 0]
    VyrnFourierEngine dex(*shuffled, ordered(PlaybackOrder::dex), test::options(pinned({0.0})));
    EXPECT_EQ(dex.pool().dex, (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(dex.computeNextIndex(0), 1);
    EXPECT_EQ(dex.computePrevIndex(1), 0);
    EXPECT_EQ(dex.computeNextIndex(2), 0);
}

TEST(Sequencing, EmptyPoolAnswersZero) {
    const auto lib = test::libraryOfSize(4);
    for (PlaybackOrder order : allCases<PlaybackOrder>()) {
        VyrnFourierEngine engine(*lib, ordered(order), test::options(pinned({0.5})));
        // The answer is 0 in each playback order, even though 0 is not a member here either.
        Access::sequencer(engine).pool = poolOf(*lib, {});
        EXPECT_EQ(engine.computeNextIndex(2), 0);
        EXPECT_EQ(engine.computePrevIndex(2), 0);
        EXPECT_EQ(Access::pickInitialIndex(engine), 0);
    }
}

TEST(Sequencing, RandomNextNeverRepeatsWhenThereIsAChoice) {
    const auto lib = test::libraryOfSize(6);
    VyrnFourierEngine engine(*lib, ordered(PlaybackOrder::random), test::options(pinned({0.0})));
    auto& seq = Access::sequencer(engine);

    // With one member there is nothing else to pick, so a repeat is the right answer.
    seq.pool = poolOf(*lib, {3});
    EXPECT_EQ(engine.computeNextIndex(3), 3);

    seq.pool = poolOf(*lib, {1, 4});
    for (double draw : {0.0, 0.49, 0.5, 0.99}) {
        // seq is a reference, so this replaces the sequencer inside the engine and drops its order
        // and pool; both must be set again. The single pinned value serves both queries below.
        seq = Sequencer(pinned({draw}));
        seq.order = PlaybackOrder::random;
        seq.pool = poolOf(*lib, {1, 4});
        EXPECT_EQ(seq.computeNextIndex(1), 4) << draw;
        EXPECT_EQ(seq.computeNextIndex(4), 1) << draw;
    }

    // Members [0, 2, 5]: a draw landing on the current creature takes the one after it.
    const std::vector<std::tuple<double, int, int>> draws{{0.0, 2, 0}, {0.34, 2, 5}, {0.7, 2, 5}, {0.7, 5, 0}};
    // The draw times the pool size, rounded down, gives the place: 0.34 x 3 = 1.02 is place 1,
    // creature 2. From 2 that is the current one, so 5 is taken. With 0.7 from 5 the place is 2,
    // again the current one, and the step wraps to 0.
    for (const auto& [draw, from, expected] : draws) {
        Sequencer s(pinned({draw}));
        s.order = PlaybackOrder::random;
        s.pool = poolOf(*lib, {0, 2, 5});
        EXPECT_EQ(s.computeNextIndex(from), expected) << draw << " from " << from;
    }
}

TEST(Sequencing, RandomPreviousRetracesHistory) {
    const auto lib = test::libraryOfSize(10);
    Sequencer seq(pinned({0.0}));
    seq.order = PlaybackOrder::random;
    seq.pool = poolOf(*lib, {3, 5, 6});
    for (int i : {3, 8, 5}) seq.pushHistory(i);

    // 5 is the current creature and 8 is not a member: both dropped, 3 returned.
    EXPECT_EQ(seq.computePrevIndex(5), 3);
    // Going back consumes the history, including the entry it returns.
    EXPECT_TRUE(seq.history().empty());
    // With no history, previous behaves like next: the draw 0.0 picks 3, the first member.
    EXPECT_EQ(seq.computePrevIndex(5), 3);
    // From 3 the draw 0.0 lands on the current creature, so the member after it is taken, just as
    // for next.
    EXPECT_EQ(seq.computePrevIndex(3), 5);
}

TEST(Sequencing, HistoryKeepsTheLast64WithoutImmediateRepeats) {
    Sequencer seq(pinned({0.0}));
    // The second 1 equals the newest entry and is dropped. Only that neighbour counts, so the 1
    // pushed after 2 further down is kept.
    for (int i : {1, 1, 2}) seq.pushHistory(i);
    EXPECT_EQ(seq.history(), (std::deque<int>{1, 2}));
    seq.pushHistory(1);
    EXPECT_EQ(seq.history(), (std::deque<int>{1, 2, 1}));

    Sequencer longWalk(pinned({0.0}));
    // Seventy pushes are six more than the limit, so 0 to 5 fall off the front.
    for (int i = 0; i < 70; ++i) longWalk.pushHistory(i);
    ASSERT_EQ(longWalk.history().size(), 64u);
    EXPECT_EQ(longWalk.history().front(), 6);
    EXPECT_EQ(longWalk.history().back(), 69);
}

TEST(Sequencing, InitialCreaturePerOrder) {
    const auto lib = test::libraryWithIds({30, 10, 20, 40});
    struct Case {
        PlaybackOrder order;
        double draw;
        int expected;
    };
    // closest and dex ignore the draw of 0.9: closest starts at index 0, dex at the lowest id, 10,
    // which is index 1. For random, 0.6 x 4 = 2.4 gives place 2 and 0.99 x 4 = 3.96 gives place 3.
    const std::vector<Case> cases{
        {PlaybackOrder::closest, 0.9, 0},
        {PlaybackOrder::dex, 0.9, 1},
        {PlaybackOrder::random, 0.0, 0},
        {PlaybackOrder::random, 0.6, 2},
        {PlaybackOrder::random, 0.99, 3},
    };
    for (const auto& c : cases) {
        VyrnFourierEngine engine(*lib, ordered(c.order), test::options(pinned({c.draw})));
        EXPECT_EQ(Access::pickInitialIndex(engine), c.expected) << rawValue(c.order) << " " << c.draw;
        // The constructor made the same choice, because the pinned draw is the same both times.
        EXPECT_EQ(engine.currentIndex(), c.expected);
    }
    // Construction also prepares the following creature, so it is known before the first step.
    VyrnFourierEngine engine(*lib, ordered(PlaybackOrder::closest), test::options(pinned({0.0})));
    EXPECT_EQ(engine.nextIndexValue(), 1);
}

TEST(DisplayedItem, SwitchesAtTheMorphMidpointAndReportsOnce) {
    const auto lib = test::libraryOfSize(5);
    VyrnSettings settings;
    settings.morphSeconds = 2.0;
    VyrnFourierEngine engine(*lib, settings, test::options(pinned({0.0})));
    std::vector<std::int64_t> reported;

    Access::report(engine);  // reported before any callback: remembered, nobody called
    engine.onActiveItemChange = [&](const VyrnItem& item) { reported.push_back(item.index); };
    Access::setIndices(engine, 0, 3);

    // The switch needs more than half of the 2000 ms: at exactly 1000 the old creature is still
    // shown, at 1001 the new one.
    const std::vector<std::pair<double, std::int64_t>> timeline{
        {0, 0}, {500, 0}, {999, 0}, {1000, 0}, {1001, 3}, {1500, 3}, {2500, 3}};
    for (const auto& [ms, expected] : timeline) {
        Access::setMorph(engine, true, ms);
        ASSERT_TRUE(engine.displayedItem());
        EXPECT_EQ(engine.displayedItem()->index, expected) << ms;
        Access::report(engine);
    }
    // Creature 0 was already remembered by the early report, so seven more reports make a single
    // call, for 3.
    EXPECT_EQ(reported, (std::vector<std::int64_t>{3}));

    // A negative phase counts as no progress. Without a running morph the phase is ignored; 1900
    // ms would otherwise be past the midpoint.
    Access::setMorph(engine, true, -50);
    EXPECT_EQ(engine.displayedItem()->index, 0);
    Access::setMorph(engine, false, 1900);
    EXPECT_EQ(engine.displayedItem()->index, 0);

    Access::setIndices(engine, 7, 8);  // outside the items
    EXPECT_FALSE(engine.displayedItem());
}

TEST(DisplayedItem, EmptyLibraryShowsNothing) {
    const auto lib = VyrnDataset::empty();
    VyrnFourierEngine engine(*lib, VyrnSettings{}, test::options(pinned({0.0})));
    // The indices below are 0 although no item 0 exists, so the empty displayedItem is what tells
    // that there is nothing to show.
    EXPECT_FALSE(engine.displayedItem());
    EXPECT_EQ(engine.currentIndex(), 0);
    EXPECT_EQ(engine.nextIndexValue(), 0);
}

TEST(MorphProgress, EasedCurve) {
    // Each row is phase in milliseconds, morph length in seconds and expected progress. Progress
    // stays within 0 and 1 for phases outside the morph, and a NaN phase gives 0.
    const std::vector<std::tuple<double, double, double>> cases{
        {0, 2, 0}, {1000, 2, 0.5}, {2000, 2, 1}, {5000, 2, 1}, {-10, 2, 0},
        {50, 0, 0.5},  // a 0 s morph lasts the 100 ms floor
        {std::numeric_limits<double>::quiet_NaN(), 2, 0}};
    for (const auto& [phase, seconds, expected] : cases)
        EXPECT_NEAR(easedMorphProgress(phase, seconds), expected, 1e-12) << phase << " / " << seconds;
}
