#pragma once

#include <cstdint>
#include <vector>

#include "engine/Canvas2D.h"

namespace umbrascope::render {

// Antialiased coverage of a stroke with round joins and caps, on a grid of device pixels.
// Coverage of a pixel is its centre's distance d from the path turned into a linear ramp
// across the stroke's edge: clamp(w/2 + 1/2 − d, 0, 1) (for widths below a pixel, w times a
// one-pixel ramp), which integrates to the stroke's width across a line. Work and memory
// are limited to tiles of the grid that the stroke reaches.
class StrokeRasterizer {
public:
    static constexpr int kTileW = 16;

    // Rasterises `path` (device pixels, after `scale` and the offset (tx, ty) are applied)
    // onto the grid of device pixels [x0, x0 + w) × [y0, y0 + h). The previous coverage must
    // have been cleared.
    void rasterize(const engine::CanvasPath& path, double scale, double tx, double ty, double width, int x0, int y0, int w,
                   int h);
    // Zeroes what the last rasterize set, keeping the storage.
    void clear();

    int x0() const { return x0_; }
    int y0() const { return y0_; }
    int width() const { return w_; }
    int height() const { return h_; }
    int words() const { return words_; }
    // Coverage cells held, for checking that work stays bounded.
    std::size_t bufferedCells() const { return cov_.size(); }
    // Row y of the grid, width() cells.
    const float* row(int y) const { return &cov_[static_cast<std::size_t>(y) * static_cast<std::size_t>(stride_)]; }
    // Tile flags of row y: bit t set when tile [16t, 16t + 16) may hold coverage.
    const std::uint64_t* tiles(int y) const { return &occ_[static_cast<std::size_t>(y * words_)]; }

    // The box around the path after the transform, widened by the stroke's reach.
    struct Box {
        double minX, minY, maxX, maxY;
        bool empty;
    };
    static Box reach(const engine::CanvasPath& path, double scale, double tx, double ty, double width);

private:
    struct Point {
        double x, y;
    };
    // Strokes the points gathered in pts_, then empties it.
    void strokePolyline(bool closed);
    // capA, capB: whether the rows around that end take the whole round cap.
    void segment(double ax, double ay, double bx, double by, bool capA, bool capB);

    std::vector<Point> pts_;  // the flattened subpath being stroked
    std::vector<float> cov_;
    std::vector<std::uint64_t> occ_;
    int x0_ = 0, y0_ = 0, w_ = 0, h_ = 0, stride_ = 0, words_ = 1;
    double half_ = 0, ramp_ = 0, gain_ = 1;
};

}  // namespace umbrascope::render
