/*
 * Supplies seeded random draws and maps one draw to a list index.
 */
#include "engine/RandomSource.h"

#include <algorithm>
#include <memory>
#include <random>

namespace umbrascope::engine {

UniformSource systemUniformSource() {
    // Copies of the returned function share this generator, so they continue one sequence instead
    // of each replaying it.
    auto gen = std::make_shared<std::mt19937_64>(std::random_device{}());
    return [gen] { return std::uniform_real_distribution<double>(0.0, 1.0)(*gen); };
}

int drawIndex(const UniformSource& random, int n) {
    const double u = random();
    // Guard against sources that return 1.0 or stray values.
    const int i = static_cast<int>(u * n);
    return std::clamp(i, 0, n - 1);
}

}  // namespace umbrascope::engine
