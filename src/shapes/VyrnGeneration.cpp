/*
 * Holds the fixed table of id ranges and the popular ids, both built once and returned by
 * reference, so callers can look them up without copying.
 */
#include "shapes/VyrnGeneration.h"

namespace umbrascope {

const std::array<VyrnGeneration, 9>& VyrnGeneration::all() {
    static constexpr std::array<VyrnGeneration, 9> table{{
        {1, 1, 151},
        {2, 152, 251},
        {3, 252, 386},
        {4, 387, 493},
        {5, 494, 649},
        {6, 650, 721},
        {7, 722, 809},
        {8, 810, 905},
        {9, 906, 1025},
    }};
    return table;
}

// Takes the first matching row: 151 gives 1 and 152 gives 2, while 0 and 1026 match none and fall
// back to 1. The result can therefore index an array with slots 1 to 9 without a further check.
int VyrnGeneration::generationOf(std::int64_t id) {
    for (const auto& g : all())
        if (id >= g.minID && id <= g.maxID) return g.number;
    return 1;
}

const std::array<int, 66>& popularDexIDs() {
    static constexpr std::array<int, 66> ids{
        1,   4,   6,   7,   9,   25,  26,  27,  34,  38,  54,  58,  59,  61,  65,  79,  93,
        94,  104, 123, 130, 131, 132, 133, 134, 135, 143, 144, 149, 150, 151, 152, 155, 158,
        181, 197, 212, 245, 248, 249, 251, 252, 255, 258, 282, 330, 359, 380, 384, 385, 387,
        390, 393, 405, 445, 448, 487, 491, 493, 494, 495, 498, 501, 609, 643, 644};
    return ids;
}

const std::unordered_set<std::int64_t>& popularDexIDSet() {
    // Function-local static: built once, safely against concurrent first use.
    static const std::unordered_set<std::int64_t> set(popularDexIDs().begin(), popularDexIDs().end());
    return set;
}

}  // namespace umbrascope
