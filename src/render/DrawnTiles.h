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

    // Pixels [x0, x1) × [y0, y1) were written.
    void markRect(int x0, int y0, int x1, int y1) const {
        if (!flags || x0 >= x1 || y0 >= y1 || x1 <= 0 || y1 <= 0) return;
        const int a = std::max(x0, 0) / size, b = std::min((x1 - 1) / size, cols - 1);
        const int ra = std::max(y0, 0) / size, rb = std::min((y1 - 1) / size, rows - 1);
        // Spans are a few tiles long: a plain loop beats a call to fill.
        for (int r = ra; r <= rb; ++r)
            for (int t = a; t <= b; ++t) flags[r * cols + t] = 1;
    }
    // Pixels [x0, x1) of row y were written.
    void mark(int y, int x0, int x1) const { markRect(x0, y, x1, y + 1); }
};

}  // namespace umbrascope::render
