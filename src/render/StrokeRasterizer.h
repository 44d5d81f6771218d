#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/Canvas2D.h"
#include "render/DrawnTiles.h"
#include "render/Simd.h"
#include "render/TileRuns.h"
#include "render/ZeroedBuffer.h"

namespace umbrascope::render {

// Antialiased coverage of a stroke with round joins and caps, on a grid of device pixels.
// Coverage of a pixel is its centre's distance d from the path turned into a linear ramp
// across the stroke's edge: clamp(w/2 + 1/2 − d, 0, 1) (for widths below a pixel, w times a
// one-pixel ramp), which integrates to the stroke's width across a line.
//
// The grid is stored in square tiles of kTile × kTile cells, each contiguous, and only tiles
// the stroke reaches are held: memory follows the stroke's length rather than its box, and the
// cells a segment writes lie together in a few kilobytes. A cell holds coverage in units of
// 1/kOne in 16 bits: far finer than the 8 bits of a pixel, and half the lines of floats, which
// matters because a frame's tiles are mostly fetched cold.
class StrokeRasterizer {
public:
    static constexpr int kTile = 16;
    static constexpr float kOne = 32767;

    // Rasterises `path` (device pixels, after `scale` and the offset (tx, ty) are applied)
    // onto the grid of device pixels [x0, x0 + w) × [y0, y0 + h), replacing what it held.
    void rasterize(const engine::CanvasPath& path, double scale, double tx, double ty, double width, int x0, int y0, int w,
                   int h);
    // The same stroke blurred by a Gaussian of `sigma` device pixels, taken as the blur of a
    // straight band of its width at each pixel's distance from the path: exact along straight
    // stretches and within a small fraction where the path bends gently against sigma, with no
    // grid to blur. Reaches blurReach(width, sigma) from the path at most: less where the band,
    // drawn at `opacity` (0–1), is too faint to change a pixel.
    void rasterizeBlurred(const engine::CanvasPath& path, double scale, double tx, double ty, double width, double sigma,
                          int x0, int y0, int w, int h, double opacity = 1);
    static double blurReach(double width, double sigma);
    // The pass of rasterizeBlurred, leaving in each cell its nearness to the path, from which
    // glowOf() and strokeOf() read the blurred band's opacity and the stroke's own coverage
    // (the nearest segment gives both): one pass over the path where there would be two. The
    // nearness steps by reach / kOne, so the stroke read from it is exact only while the reach
    // is a few hundred pixels at most.
    void rasterizeNearness(const engine::CanvasPath& path, double scale, double tx, double ty, double width,
                           double sigma, int x0, int y0, int w, int h, double opacity = 1);
    // For four cells of rasterizeNearness, as loaded by loadCells4: the blurred band's opacity
    // and the stroke's coverage, from 0 to 1.
    F4 glowOf(F4 cells) const {
        using Pairs = std::uint64_t __attribute__((vector_size(16)));
        const auto pair = [this](int j) {
            std::uint64_t v;
            std::memcpy(&v, profile_.data() + 2 * j, sizeof v);
            return v;
        };
        const F4 steps = F4{} + static_cast<float>(kProfileSteps);
        const F4 at = vmin(cells * (steps / kOne), steps);
        const I4 j = __builtin_convertvector(at, I4);
        const F4 lo = reinterpret_cast<F4>(Pairs{pair(j[0]), pair(j[1])});
        const F4 hi = reinterpret_cast<F4>(Pairs{pair(j[2]), pair(j[3])});
        const F4 value = __builtin_shufflevector(lo, hi, 0, 2, 4, 6);
        const F4 rise = __builtin_shufflevector(lo, hi, 1, 3, 5, 7);
        return value + (at - __builtin_convertvector(j, F4)) * rise;
    }
    F4 strokeOf(F4 cells) const {
        // clamp(w/2 + 1/2 − d), with d = reach · (1 − nearness): linear in the cell.
        return vmin(F4{} + 1.f, vmax(F4{}, strokeBase_ + cells * strokeSlope_)) * strokeGain_;
    }
    // Zeroes what the last rasterize set, keeping the storage.
    void clear();

    int x0() const { return x0_; }
    int y0() const { return y0_; }
    int width() const { return w_; }
    int height() const { return h_; }
    // Coverage cells held, for checking that work and memory stay bounded.
    std::size_t bufferedCells() const { return pool_.size(); }
    // Coverage at grid column x, row y (relative to x0, y0); zero outside the stroke's tiles.
    float at(int x, int y) const;
    // Marks in `drawn` (device pixels, the grid placed at x0, y0) every pixel a group of
    // written cells covers: once per held tile, not per row.
    void markWritten(const DrawnTiles& drawn) const;

    // Calls fn(x, n, cells, groups) for each held stretch of grid row y, left to right: columns
    // [x, x + n) of the grid, with cells[0 … n) their coverage (std::int16_t, in units of
    // 1/kOne). x is a multiple of kTile, and cells may be read in groups of four up to the next
    // multiple of four past n. Bit g of `groups` is set when cells [4g, 4g + 4) may hold
    // coverage; the others are zero.
    template <class Fn>
    void forEachSpan(int y, Fn fn) const {
        const int ty = y / kTile;
        const int shift = (y % kTile) * kGroups;
        const std::size_t inTile = static_cast<std::size_t>(y % kTile) * kTile;
        const std::int32_t* index = &index_[static_cast<std::size_t>(ty) * static_cast<std::size_t>(tilesX_)];
        forEachRun(&held_[static_cast<std::size_t>(ty * words_)], tilesX_, [&](int t0, int t1) {
            for (int t = t0; t < t1; ++t) {
                const int x = t * kTile;
                const auto slot = static_cast<std::size_t>(index[t]);
                fn(x, w_ - x < kTile ? w_ - x : kTile, &pool_[slot * kTileCells + inTile],
                   static_cast<unsigned>(groups_[slot] >> shift) & ((1u << kGroups) - 1));
            }
        });
    }

    // The box around the path after the transform, widened by the stroke's reach.
    struct Box {
        double minX, minY, maxX, maxY;
        bool empty;
    };
    static Box reach(const engine::CanvasPath& path, double scale, double tx, double ty, double width);

private:
    static constexpr std::size_t kTileCells = kTile * kTile;
    static constexpr int kGroups = kTile / 4;  // groups of four cells in a tile's row
    static_assert(kTile * kGroups <= 64, "a tile's groups fit one 64-bit word");
    struct Point {
        double x, y;
    };
    // Strokes the points gathered in pts_, then empties it.
    void strokePolyline(bool closed);
    // Drops points of pts_ that lie within tolerance_ of the chord past them.
    void simplify();
    // Sets up the grid, then strokes the path unless `draw` is false.
    void start(const engine::CanvasPath& path, double scale, double tx, double ty, int x0, int y0, int w, int h,
               bool draw);
    // capA, capB: whether the rows around that end take the whole round cap.
    void segment(double ax, double ay, double bx, double by, bool capA, bool capB);
    // The pool slot of tile (tx, ty), taking a zeroed one when the tile is not held yet. Inline:
    // a segment asks at every row, and the tile is nearly always held.
    std::size_t tile(int tx, int ty) {
        const std::size_t at =
            static_cast<std::size_t>(ty) * static_cast<std::size_t>(tilesX_) + static_cast<std::size_t>(tx);
        const std::int32_t slot = index_[at];
        return slot >= 0 ? static_cast<std::size_t>(slot) : takeTile(at, tx, ty);
    }
    // Holds tile (tx, ty), grid tile `at`, in a new slot.
    std::size_t takeTile(std::size_t at, int tx, int ty);

    std::vector<Point> pts_;  // the flattened subpath being stroked
    // Held tiles, in the order they were first written; the spare room stays untouched, and so
    // costs no memory, until a tile takes it.
    ZeroedBuffer<std::int16_t> pool_;
    // Per held tile: bit (row · kGroups + g) set when group g of that row was written. Only
    // those are zeroed again.
    std::vector<std::uint64_t> groups_;
    std::vector<std::int32_t> index_;  // per tile of the grid: its place in the pool, or −1
    std::vector<std::uint64_t> held_;  // per row of tiles: bit t set when tile t is held
    std::vector<std::int32_t> order_;  // grid tiles in pool order: pool tile k holds order_[k]
    int x0_ = 0, y0_ = 0, w_ = 0, h_ = 0, tilesX_ = 0, tilesY_ = 0, words_ = 1;
    double half_ = 0, ramp_ = 0, gain_ = 1;
    double tolerance_ = 0;  // how far the stroked path may stray from the flattened one
    // A blurred stroke's opacity by nearness (1 − distance / reach), for linear interpolation:
    // each step's value beside the rise to the next, so that one load fetches both.
    static constexpr int kProfileSteps = 512;
    std::array<float, 2 * (kProfileSteps + 1)> profile_{};
    // strokeOf(): the stroke's coverage as strokeBase_ + cell · strokeSlope_, clamped, times its gain.
    float strokeBase_ = 0, strokeSlope_ = 0, strokeGain_ = 0;
    // Rasterises the nearness and sets up the profile; false when nothing is drawn.
    // `withStroke`: the stroke will be read from it too, which bounds how far the path may stray.
    bool startBlurred(const engine::CanvasPath& path, double scale, double tx, double ty, double width, double sigma,
                      int x0, int y0, int w, int h, double opacity, bool withStroke);
};

}  // namespace umbrascope::render
