#pragma once

#include <array>
#include <cstdint>
#include <unordered_set>

namespace umbrascope {

// A generation: the inclusive range of creature ids minID … maxID.
struct VyrnGeneration {
    int number = 0;
    int minID = 0;
    int maxID = 0;
    bool operator==(const VyrnGeneration&) const = default;

    static const std::array<VyrnGeneration, 9>& all();

    // Number of the first generation whose range holds the id; 1 when none does.
    static int generationOf(std::int64_t id);
};

// The 66 popular creature ids, ascending.
const std::array<int, 66>& popularDexIDs();
const std::unordered_set<std::int64_t>& popularDexIDSet();

}  // namespace umbrascope
