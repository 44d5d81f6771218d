/*
 * Checks how a dataset narrows its creatures to a pool. buildPool picks library indices by mode
 * and generation list, and the pool holds them twice: closest in library order and dex sorted by
 * id, with lookups from an index back to its place in either. A selection that matches nothing
 * widens to the whole library, so even an unknown generation gives a usable pool.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "shapes/VyrnGeneration.h"
#include "support/TestLibrary.h"

using namespace umbrascope;
using test::libraryOfSize;
using test::libraryWithIds;

namespace {

std::vector<int> indicesOfIds(const VyrnDataset& d, std::int64_t lo, std::int64_t hi) {
    std::vector<int> out;
    for (const auto& item : d.items)
        if (item.id >= lo && item.id <= hi) out.push_back(static_cast<int>(item.index));
    return out;
}

// The lists must hold the same indices and the lookups must invert them. An index held twice could
// not map back to both places, so the loop also rules out duplicates. Sizes are compared first
// because the loop reads dex within the bounds of closest.
void expectConsistent(const VyrnDataset::Pool& p, const std::string& why) {
    ASSERT_EQ(p.closest.size(), p.dex.size()) << why;
    EXPECT_TRUE(std::is_sorted(p.closest.begin(), p.closest.end())) << why;
    EXPECT_EQ(std::set<int>(p.closest.begin(), p.closest.end()), std::set<int>(p.dex.begin(), p.dex.end())) << why;
    for (std::size_t k = 0; k < p.closest.size(); ++k) {
        EXPECT_EQ(p.positionInClosest(p.closest[k]), static_cast<int>(k)) << why;
        EXPECT_EQ(p.positionInDex(p.dex[k]), static_cast<int>(k)) << why;
    }
}

}  // namespace

TEST(VyrnGeneration, TableAndGenerationOfAnId) {
    const auto& all = VyrnGeneration::all();
    EXPECT_EQ(all.front(), (VyrnGeneration{1, 1, 151}));
    EXPECT_EQ(all[5], (VyrnGeneration{6, 650, 721}));
    EXPECT_EQ(all.back(), (VyrnGeneration{9, 906, 1025}));
    // Each range starts right after the previous one ends, as 649 is followed by 650 for
    // generation 6, so no id from 1 to 1025 falls in a gap.
    for (std::size_t g = 1; g < all.size(); ++g) EXPECT_EQ(all[g].minID, all[g - 1].maxID + 1);

    const std::vector<std::pair<std::int64_t, int>> cases{
        {1, 1}, {151, 1}, {152, 2}, {493, 4}, {494, 5}, {1025, 9}, {0, 1}, {-3, 1}, {1026, 1}, {2000, 1}};
    for (const auto& [id, gen] : cases) EXPECT_EQ(VyrnGeneration::generationOf(id), gen) << id;

    EXPECT_EQ(popularDexIDSet().size(), 66u);
    EXPECT_TRUE(popularDexIDSet().contains(644));
    EXPECT_FALSE(popularDexIDSet().contains(2));
}

TEST(BuildPool, ModesOverTheFullIdRange) {
    const auto lib = libraryOfSize(1025, 1);
    struct Case {
        const char* name;
        PoolMode mode;
        std::vector<std::int64_t> generations;
        std::vector<int> expected;
    };
    std::vector<int> every(1025);
    for (int i = 0; i < 1025; ++i) every[static_cast<std::size_t>(i)] = i;
    std::vector<int> popular;
    // Ids run from 1 in library order here, so id 644 sits at index 643.
    for (int id : popularDexIDs()) popular.push_back(id - 1);
    std::vector<int> gens3and9 = indicesOfIds(*lib, 252, 386);
    const auto g9 = indicesOfIds(*lib, 906, 1025);
    // Asking for {9, 3, 9} must give 135 + 120 = 255 indices, generation 3 first and no repeats:
    // the request acts as a set.
    gens3and9.insert(gens3and9.end(), g9.begin(), g9.end());

    const std::vector<Case> cases{
        {"all ignores generations", PoolMode::all, {2}, every},
        {"popular", PoolMode::popular, {1}, popular},
        {"generation 1", PoolMode::generations, {1}, indicesOfIds(*lib, 1, 151)},
        {"generations unsorted with repeats", PoolMode::generations, {9, 3, 9}, gens3and9},
        {"empty generations means all nine", PoolMode::generations, {}, every},
        {"no such generation falls back to everything", PoolMode::generations, {10}, every},
        {"negative generation falls back to everything", PoolMode::generations, {-1, 0}, every},
    };
    for (const auto& c : cases) {
        const auto pool = lib->buildPool(c.mode, c.generations);
        EXPECT_EQ(pool.closest, c.expected) << c.name;
        expectConsistent(pool, c.name);
    }
}

TEST(BuildPool, PopularWithoutAnyPopularIdFallsBackToEverything) {
    const auto lib = libraryWithIds({2, 3, 5});
    EXPECT_EQ(lib->buildPool(PoolMode::popular, {}).closest, (std::vector<int>{0, 1, 2}));
}

TEST(BuildPool, DexOrderIsByIdAndStable) {
    const auto lib = libraryWithIds({25, 1, 4});
    const auto pool = lib->buildPool(PoolMode::all, {});
    EXPECT_EQ(pool.closest, (std::vector<int>{0, 1, 2}));
    // Indices 0, 1, 2 hold ids 25, 1, 4; sorted by id that is 1, 4, 25, hence indices 1, 2, 0.
    EXPECT_EQ(pool.dex, (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(pool.positionInDex(1), 0);
    EXPECT_EQ(pool.positionInDex(2), 1);
    EXPECT_EQ(pool.positionInDex(0), 2);

    const auto dup = libraryWithIds({9, 9, 9, 7, 9, 7});
    // Equal ids keep library order: the 7s at 3 and 5 come first, then the 9s at 0, 1, 2 and 4.
    EXPECT_EQ(dup->buildPool(PoolMode::all, {}).dex, (std::vector<int>{3, 5, 0, 1, 2, 4}));
}

TEST(BuildPool, IdsOutsideEveryGenerationCountAsGenerationOne) {
    const auto lib = libraryWithIds({0, 2000, 200});
    EXPECT_EQ(lib->buildPool(PoolMode::generations, {1}).closest, (std::vector<int>{0, 1}));
    EXPECT_EQ(lib->buildPool(PoolMode::generations, {2}).closest, (std::vector<int>{2}));
}

TEST(BuildPool, EmptyLibraryGivesEmptyPools) {
    const auto lib = VyrnDataset::empty();
    for (PoolMode mode : allCases<PoolMode>()) {
        // Even the fallback to everything finds nothing here, so the pool stays empty in each
        // mode.
        const auto pool = lib->buildPool(mode, {1});
        EXPECT_TRUE(pool.closest.empty());
        EXPECT_TRUE(pool.dex.empty());
        EXPECT_FALSE(pool.contains(0));
    }
}
