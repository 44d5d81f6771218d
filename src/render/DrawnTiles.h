#pragma once

#include <algorithm>
#include <cstdint>

namespace umbrascope::render {

// Square tiles of a target, flagged where drawing wrote pixels: the damage of a frame taken
// from what was drawn rather than from a bound worked out beforehand. Unset (no flags) marks
// nothing.
struct DrawnTiles {
    std::uint8_t* flags = nullptr;  // cols × rows, row by row
    int cols = 0, rows = 0, size = 1;

    // Pixels [x0, x1) of row y were written.
    void mark(int y, int x0, int x1) const {
        if (!flags || x0 >= x1 || y < 0) return;
        const int r = y / size;
        if (r >= rows) return;
        const int a = std::max(x0, 0) / size, b = std::min((x1 - 1) / size, cols - 1);
        if (a <= b) std::fill(flags + r * cols + a, flags + r * cols + b + 1, std::uint8_t{1});
    }
};

}  // namespace umbrascope::render
