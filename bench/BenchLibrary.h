#pragma once

// A library of the shipped size with creature-like outlines: a unit circle plus harmonics
// that fall off with frequency, so strokes have the length and detail of real frames.

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "shapes/VyrnDataset.h"

namespace umbrascope::bench {

inline std::shared_ptr<const VyrnDataset> creatureLikeLibrary(int count = 1025, int order = 32) {
    std::mt19937 gen(42);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<VyrnItem> items;
    std::vector<std::int16_t> coeffs(static_cast<std::size_t>(count) * static_cast<std::size_t>(order) * 4);
    for (int i = 0; i < count; ++i) {
        items.push_back({i, i + 1, "Creature" + std::to_string(i), {255, 120, 40}, {60, 160, 255}, {}});
        std::int16_t* rec = &coeffs[static_cast<std::size_t>(i) * static_cast<std::size_t>(order) * 4];
        for (int m = 1; m <= order; ++m)
            for (int part = 0; part < 4; ++part)
                rec[4 * (m - 1) + part] = static_cast<std::int16_t>(std::lround(2500.0 * noise(gen) / (m * m)));
        rec[0] = 9000;  // frequency +1: radius about 0.9
    }
    return VyrnDataset::fromParts(order, 10000, std::move(items), std::move(coeffs));
}

}  // namespace umbrascope::bench
