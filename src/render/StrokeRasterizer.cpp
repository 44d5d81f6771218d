#include "render/StrokeRasterizer.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "render/Simd.h"
#include "render/TileRuns.h"

using umbrascope::engine::CanvasPath;

namespace umbrascope::render {

namespace {

// Largest distance of a flattened quadratic from the true curve, in device pixels.
constexpr double kFlatness = 0.2;

// Floor and ceiling without a library call. Absurd values (a stroke a billion pixels wide)
// are held to ±1e9, far beyond any grid, so the conversion stays within int; not-a-number
// reads as the low end.
constexpr double kIntSafe = 1e9;

double intSafe(double v) { return v > -kIntSafe ? (v < kIntSafe ? v : kIntSafe) : -kIntSafe; }

int floorInt(double v) {
    v = intSafe(v);
    const int i = static_cast<int>(v);
    return i - (v < i);
}

int ceilInt(double v) {
    v = intSafe(v);
    const int i = static_cast<int>(v);
    return i + (v > i);
}

}  // namespace

StrokeRasterizer::Box StrokeRasterizer::reach(const CanvasPath& path, double scale, double tx, double ty,
                                              double width) {
    const CanvasPath::Bounds b = path.controlBounds();
    if (b.empty) return {0, 0, 0, 0, true};
    const double grow = width / 2 + 1;
    return {b.minX * scale + tx - grow, b.minY * scale + ty - grow, b.maxX * scale + tx + grow,
            b.maxY * scale + ty + grow, false};
}

void StrokeRasterizer::rasterize(const CanvasPath& path, double scale, double tx, double ty, double width, int x0,
                                 int y0, int w, int h) {
    if (used_ > 0) clear();
    x0_ = x0;
    y0_ = y0;
    w_ = std::max(w, 0);
    h_ = std::max(h, 0);
    tilesX_ = (w_ + kTile - 1) / kTile;
    tilesY_ = (h_ + kTile - 1) / kTile;
    words_ = (tilesX_ + 63) / 64;
    // Every entry is −1 after clear(), so only a larger grid needs filling.
    const auto tiles = static_cast<std::size_t>(tilesX_) * static_cast<std::size_t>(tilesY_);
    if (index_.size() < tiles) index_.assign(tiles, -1);
    held_.assign(static_cast<std::size_t>(tilesY_) * static_cast<std::size_t>(words_), 0);
    if (tiles == 0 || !(width > 0)) return;

    if (width >= 1) {
        half_ = width / 2 + 0.5;  // coverage reaches 0 here
        ramp_ = 1;
        gain_ = 1;
    } else {
        half_ = 1;
        ramp_ = 1;
        gain_ = width;
    }

    const auto& xy = path.coords();
    std::size_t c = 0;
    double px = 0, py = 0, sx = 0, sy = 0;
    bool open = false;
    pts_.clear();
    const auto lineTo = [&](double x, double y) {
        if (pts_.empty()) pts_.push_back({px, py});
        pts_.push_back({x, y});
    };
    for (const auto verb : path.verbs()) {
        switch (verb) {
            case CanvasPath::Verb::move:
                strokePolyline(false);
                px = sx = xy[c] * scale + tx;
                py = sy = xy[c + 1] * scale + ty;
                c += 2;
                open = true;
                // A lone point still paints a round dot.
                pts_.push_back({px, py});
                break;
            case CanvasPath::Verb::quad: {
                const double cx = xy[c] * scale + tx, cy = xy[c + 1] * scale + ty;
                const double ex = xy[c + 2] * scale + tx, ey = xy[c + 3] * scale + ty;
                c += 4;
                // Plain root of squares: the library's hypot is far slower, and an overflow to
                // infinity only asks for the most steps.
                const double ddx = px - 2 * cx + ex, ddy = py - 2 * cy + ey;
                const double dd = std::sqrt(ddx * ddx + ddy * ddy);
                const double want = std::ceil(std::sqrt(dd / (4 * kFlatness)));
                const int steps = want >= 1 ? static_cast<int>(std::min(want, 256.0)) : 1;
                for (int i = 1; i <= steps; ++i) {
                    const double t = static_cast<double>(i) / steps, u = 1 - t;
                    lineTo(u * u * px + 2 * u * t * cx + t * t * ex, u * u * py + 2 * u * t * cy + t * t * ey);
                }
                px = ex;
                py = ey;
                open = true;
                break;
            }
            case CanvasPath::Verb::close:
                if (open) {
                    lineTo(sx, sy);
                    strokePolyline(true);
                }
                px = sx;
                py = sy;
                break;
        }
    }
    strokePolyline(false);
}

void StrokeRasterizer::strokePolyline(bool closed) {
    const std::size_t n = pts_.size();
    if (n == 1) segment(pts_[0].x, pts_[0].y, pts_[0].x, pts_[0].y, true, true);
    if (n < 2) {
        pts_.clear();
        return;
    }
    // Where the curve turns back in y (or at an open end), a joint needs its whole round cap:
    // elsewhere the rows beyond a segment's end belong to its neighbour, whose strip and
    // cap reach every pixel nearest to that joint.
    const auto dy = [&](std::size_t i) { return pts_[i + 1].y - pts_[i].y; };
    const auto turns = [&](std::size_t a, std::size_t b) { return !(dy(a) * dy(b) >= 0); };
    const std::size_t last = n - 2;
    for (std::size_t i = 0; i <= last; ++i) {
        const bool capA = i == 0 ? (!closed || turns(last, 0)) : turns(i - 1, i);
        const bool capB = i == last ? (!closed || turns(last, 0)) : turns(i, i + 1);
        segment(pts_[i].x, pts_[i].y, pts_[i + 1].x, pts_[i + 1].y, capA, capB);
    }
    pts_.clear();
}

void StrokeRasterizer::segment(double ax, double ay, double bx, double by, bool capA, bool capB) {
    if (!std::isfinite(ax + ay + bx + by)) return;
    // Far beyond any grid, so pixel indices stay within int; the part on the grid keeps its
    // place to well below a pixel.
    constexpr double kFar = 1e7;
    ax = std::clamp(ax, -kFar, kFar);
    ay = std::clamp(ay, -kFar, kFar);
    bx = std::clamp(bx, -kFar, kFar);
    by = std::clamp(by, -kFar, kFar);
    const double r = half_;
    // Pixels whose centres lie strictly within r of the segment's box; the others get nothing.
    const int xa = std::max(0, floorInt(std::min(ax, bx) - r + 0.5) - x0_);
    const int xb = std::min(w_, ceilInt(std::max(ax, bx) + r - 0.5) - x0_);
    const double dx = bx - ax, dy = by - ay;
    const double len = std::sqrt(dx * dx + dy * dy);
    // Unit direction along the segment; a dot takes any direction.
    const double ux = len > 0 ? dx / len : 1, uy = len > 0 ? dy / len : 0;
    // Rows: the strip reaches r·|ux| above and below the segment; a capped end reaches r.
    // (An infinite reach stays infinite: r · 0 would not be a number.)
    const double strip = std::min(r, r * std::abs(ux));
    const bool aLow = ay <= by;
    const double lowY = std::min(ay, by) - ((aLow ? capA : capB) ? r : strip);
    const double highY = std::max(ay, by) + ((aLow ? capB : capA) ? r : strip);
    const int ya = std::max(0, floorInt(lowY + 0.5) - y0_);
    const int yb = std::min(h_, ceilInt(highY - 0.5) - y0_);
    if (xa >= xb || ya >= yb) return;
    const double invDy = dy != 0 ? 1 / dy : 0;
    // Per pixel, in floats: the signed distance from the line, and how far along the segment the
    // pixel's foot lies from either end. Each is anchored in doubles at the row's first column,
    // so it is exact to well below a level wherever it is small, however long the segment.
    const F4 lane{0, 1, 2, 3};
    const float perpX = static_cast<float>(-uy), alongX = static_cast<float>(ux);
    const F4 stepPerp = F4{} + perpX * 4, stepAlong = F4{} + alongX * 4;
    const F4 perpLane = perpX * lane, alongLane = alongX * lane;
    const F4 rv = F4{} + static_cast<float>(r), ramp = F4{} + static_cast<float>(ramp_);
    const F4 gain = F4{} + static_cast<float>(gain_), one = F4{} + 1.0f, zero{};
    for (int y = ya; y < yb; ++y) {
        const double pyc = y0_ + y + 0.5 - ay;
        // Only the columns of this row within r of the segment: a long slanted segment costs
        // its length times its width, not the area of its bounding box.
        double ta = 0, tb = 1;
        if (dy != 0) {
            ta = std::min(std::max((pyc - r) * invDy, 0.0), 1.0);
            tb = std::min(std::max((pyc + r) * invDy, 0.0), 1.0);
        }
        const double sx0 = ax + ta * dx, sx1 = ax + tb * dx;
        const int ra = std::max(xa, floorInt(std::min(sx0, sx1) - r + 0.5) - x0_);
        const int rb = std::min(xb, ceilInt(std::max(sx0, sx1) + r - 0.5) - x0_);
        if (ra >= rb) continue;
        // Whole groups of four: they stay within one tile, and the lanes beside the run get their
        // true coverage, nothing.
        const int ga = ra & ~3;
        const double pxc = x0_ + ga + 0.5 - ax;
        const double along = pxc * ux + pyc * uy;
        F4 perp = static_cast<float>(pyc * ux - pxc * uy) + perpLane;
        F4 fromA = static_cast<float>(along) + alongLane;
        F4 toB = static_cast<float>(len - along) - alongLane;
        const std::size_t inTile = static_cast<std::size_t>(y % kTile) * kTile;
        const std::uint64_t rowGroup = std::uint64_t{1} << ((y % kTile) * kGroups);
        const int ty = y / kTile;
        int heldTx = -1;
        float* cells = nullptr;
        std::uint64_t* written = nullptr;
        for (int x = ga; x < rb; x += 4) {
            const F4 beyond = vmax(vmax(-fromA, -toB), zero);
            const F4 d = vsqrt(perp * perp + beyond * beyond);
            const F4 c = gain * vmin(one, vmax(zero, (rv - d) * ramp));
            // Groups with nothing to add are neither read nor written, and take no tile.
            if (anyPositive(c)) {
                const int t = static_cast<int>(static_cast<unsigned>(x) / kTile);
                if (t != heldTx) {
                    heldTx = t;
                    const std::size_t slot = tile(t, ty);
                    cells = &pool_[slot * kTileCells + inTile];
                    written = &groups_[slot];
                }
                float* p = cells + (x - t * kTile);
                store4(p, vmax(load4(p), c));
                *written |= rowGroup << ((x - t * kTile) / 4);
            }
            perp += stepPerp;
            fromA += stepAlong;
            toB -= stepAlong;
        }
    }
}

std::size_t StrokeRasterizer::tile(int tx, int ty) {
    const std::size_t at = static_cast<std::size_t>(ty) * static_cast<std::size_t>(tilesX_) + static_cast<std::size_t>(tx);
    std::int32_t& slot = index_[at];
    if (slot < 0) {
        // The pool grows zeroed, and clear() zeroes what was written, so a new tile is blank.
        if ((used_ + 1) * kTileCells > pool_.size()) {
            pool_.resize(std::max(pool_.size() + pool_.size() / 2, (used_ + 64) * kTileCells), 0.f);
            groups_.resize(pool_.size() / kTileCells, 0);
        }
        slot = static_cast<std::int32_t>(used_++);
        order_.push_back(static_cast<std::int32_t>(at));
        setRun(&held_[static_cast<std::size_t>(ty * words_)], tx, tx + 1);
    }
    return static_cast<std::size_t>(slot);
}

float StrokeRasterizer::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return 0;
    const std::int32_t slot =
        index_[static_cast<std::size_t>(y / kTile) * static_cast<std::size_t>(tilesX_) + static_cast<std::size_t>(x / kTile)];
    if (slot < 0) return 0;
    return pool_[static_cast<std::size_t>(slot) * kTileCells + static_cast<std::size_t>(y % kTile * kTile + x % kTile)];
}

void StrokeRasterizer::clear() {
    // Most of a tile lies beside the stroke: only the groups written are zeroed.
    for (std::size_t slot = 0; slot < used_; ++slot) {
        float* cells = &pool_[slot * kTileCells];
        for (std::uint64_t g = groups_[slot]; g != 0; g &= g - 1) store4(cells + 4 * std::countr_zero(g), F4{});
        groups_[slot] = 0;
    }
    for (const std::int32_t at : order_) index_[static_cast<std::size_t>(at)] = -1;
    order_.clear();
    used_ = 0;
    std::fill(held_.begin(), held_.end(), 0);
}

}  // namespace umbrascope::render
