#include "render/StrokeRasterizer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "render/Simd.h"
#include "render/TileRuns.h"

using umbrascope::engine::CanvasPath;

namespace umbrascope::render {

namespace {

// Largest distance of a flattened quadratic from the true curve, in device pixels.
constexpr double kFlatness = 0.2;

// The standard normal distribution function on [−kZ, kZ], tabulated for linear interpolation
// (within a few millionths); beyond, 0 and 1.
constexpr float kZ = 6;
constexpr int kPhiSteps = 1024;
const float* normalTable() {
    static const auto table = [] {
        std::array<float, kPhiSteps + 2> t{};
        for (int i = 0; i <= kPhiSteps; ++i) {
            const double z = -kZ + 2.0 * kZ * i / kPhiSteps;
            t[static_cast<std::size_t>(i)] = static_cast<float>(0.5 * std::erfc(-z / std::sqrt(2.0)));
        }
        t[kPhiSteps + 1] = 1;
        return t;
    }();
    return table.data();
}

// How far a blurred band reaches past its edge: past three sigmas and a pixel more, what is
// left is below a thousandth.
double beyondBand(double sigma) { return 3 * std::sqrt(sigma * sigma + 1.0 / 12) + 1; }

}  // namespace

StrokeRasterizer::Box StrokeRasterizer::reach(const CanvasPath& path, double scale, double tx, double ty,
                                              double width) {
    const CanvasPath::Bounds b = path.controlBounds();
    if (b.empty) return {0, 0, 0, 0, true};
    const double grow = width / 2 + 1;
    return {b.minX * scale + tx - grow, b.minY * scale + ty - grow, b.maxX * scale + tx + grow,
            b.maxY * scale + ty + grow, false};
}

double StrokeRasterizer::blurReach(double width, double sigma) {
    return std::max(width, 1.0) / 2 + beyondBand(sigma);
}

void StrokeRasterizer::rasterize(const CanvasPath& path, double scale, double tx, double ty, double width, int x0,
                                 int y0, int w, int h) {
    tolerance_ = 0;
    if (width >= 1) {
        half_ = width / 2 + 0.5;  // coverage reaches 0 here
        ramp_ = 1;
        gain_ = 1;
    } else {
        half_ = 1;
        ramp_ = 1;
        gain_ = width;
    }
    start(path, scale, tx, ty, x0, y0, w, h, width > 0);
}

bool StrokeRasterizer::startBlurred(const CanvasPath& path, double scale, double tx, double ty, double width,
                                    double sigma, int x0, int y0, int w, int h, double opacity, bool withStroke) {
    // Each cell first takes how near it lies to the path, as 1 − d / reach (the largest over
    // the segments is the nearest), then that nearness turns into the blurred band's opacity:
    // the profile is worked out once per cell, not once per segment that reaches it.
    sigma = std::max(sigma, 0.0);
    // The band the stroke covers (a pixel wide at least, fainter when thinner), with the
    // variance of its antialiased edges added to the blur's; sampled over nearness.
    const double band = std::max(width, 1.0) / 2, gain = std::min(width, 1.0);
    const double spread = std::sqrt(sigma * sigma + 1.0 / 12), invSigma = 1 / spread;
    const float* phi = normalTable();
    const auto normal = [&](double z) {
        const double at = std::clamp((z + kZ) * (kPhiSteps / (2 * kZ)), 0.0, static_cast<double>(kPhiSteps));
        const int k = static_cast<int>(at);
        return phi[k] + static_cast<float>(at - k) * (phi[k + 1] - phi[k]);
    };
    // The band's opacity at distance d from the path.
    const auto bandAt = [&](double d) {
        return gain * (normal((d + band) * invSigma) - normal((d - band) * invSigma));
    };
    // Where the band, at its drawn opacity, stays below a quarter of a level, no pixel would
    // change: the reach ends there, often well before three sigmas for a faint glow. It falls
    // with the distance, so the first such point is found by halving.
    double beyond = beyondBand(sigma);
    if (const double faint = 0.25 / (255 * opacity); faint > 0 && bandAt(band + beyond) < faint) {
        double lo = 0, hi = beyond;
        for (int i = 0; i < 30; ++i) {
            const double mid = (lo + hi) / 2;
            (bandAt(band + mid) < faint ? hi : lo) = mid;
        }
        // The stroke read from the same nearness reaches half a pixel past the band.
        beyond = std::max(hi, withStroke ? 1.0 : 0.0);
    }
    half_ = band + beyond;
    // The blurred band hides a path a tenth of its spread away; a stroke drawn from the same
    // distances strays by no more than a tenth of a pixel.
    tolerance_ = 0.1 * spread;
    if (withStroke) tolerance_ = std::min(tolerance_, 0.1);
    ramp_ = 1 / half_;
    gain_ = 1;
    const bool draw = width > 0 && std::isfinite(half_);
    start(path, scale, tx, ty, x0, y0, w, h, draw);
    if (!draw) return false;

    std::array<float, kProfileSteps + 2> values;
    for (int i = 0; i <= kProfileSteps; ++i) {
        const double d = half_ * (1 - static_cast<double>(i) / kProfileSteps);
        values[static_cast<std::size_t>(i)] = i == 0 ? 0.f : static_cast<float>(bandAt(d));
    }
    values[kProfileSteps + 1] = values[kProfileSteps];
    for (std::size_t i = 0; i <= kProfileSteps; ++i) {
        profile_[2 * i] = values[i];
        profile_[2 * i + 1] = values[i + 1] - values[i];
    }
    // The stroke's own edge, as rasterize() draws it: w/2 + 1/2 − d over a one-pixel ramp
    // (a pixel's reach at w times the opacity below a pixel's width). With d = reach · (1 −
    // nearness) that is 1/2 − (reach − band) + nearness · reach, taken so that it stays
    // finite for a band far wider than a float's precision.
    strokeBase_ = static_cast<float>(0.5 - beyond);
    strokeSlope_ = static_cast<float>(std::min(half_ / kOne, 1e30));
    strokeGain_ = static_cast<float>(width >= 1 ? 1.0 : width);
    return true;
}

void StrokeRasterizer::rasterizeNearness(const CanvasPath& path, double scale, double tx, double ty, double width,
                                         double sigma, int x0, int y0, int w, int h, double opacity) {
    startBlurred(path, scale, tx, ty, width, sigma, x0, y0, w, h, opacity, true);
}

void StrokeRasterizer::rasterizeBlurred(const CanvasPath& path, double scale, double tx, double ty, double width,
                                        double sigma, int x0, int y0, int w, int h, double opacity) {
    if (!startBlurred(path, scale, tx, ty, width, sigma, x0, y0, w, h, opacity, false)) return;
    for (std::size_t slot = 0; slot < order_.size(); ++slot) {
        std::int16_t* cells = &pool_[slot * kTileCells];
        for (std::uint64_t g = groups_[slot]; g != 0; g &= g - 1) {
            std::int16_t* p = cells + 4 * std::countr_zero(g);
            storeCells4(p, glowOf(loadCells4(p)) * kOne);
        }
    }
}

void StrokeRasterizer::start(const CanvasPath& path, double scale, double tx, double ty, int x0, int y0, int w, int h,
                             bool draw) {
    if (!order_.empty()) clear();
    x0_ = x0;
    y0_ = y0;
    w_ = std::max(w, 0);
    h_ = std::max(h, 0);
    tilesX_ = (w_ + kTile - 1) / kTile;
    tilesY_ = (h_ + kTile - 1) / kTile;
    words_ = (tilesX_ + 63) / 64;
    // Every entry is −1 after clear(), so only a larger grid needs filling; with room to spare,
    // so that a shape widening a little each frame does not refill it every time.
    const auto tiles = static_cast<std::size_t>(tilesX_) * static_cast<std::size_t>(tilesY_);
    if (index_.size() < tiles) index_.assign(tiles + tiles / 2, -1);
    held_.assign(static_cast<std::size_t>(tilesY_) * static_cast<std::size_t>(words_), 0);
    if (tiles == 0 || !draw) return;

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

void StrokeRasterizer::simplify() {
    // Greedy: each chord reaches as far as every point it skips stays within the tolerance.
    // A segment costs its reach around it on top of its length, so a wide reach over many
    // short segments is paid many times over.
    const std::size_t n = pts_.size();
    if (!(tolerance_ > 0) || n < 3) return;
    constexpr std::size_t kLongest = 64;  // points a chord may skip, to bound the checks
    const double tol2 = tolerance_ * tolerance_;
    std::size_t kept = 1, anchor = 0;
    const auto fits = [&](std::size_t a, std::size_t b) {
        const double dx = pts_[b].x - pts_[a].x, dy = pts_[b].y - pts_[a].y, len2 = dx * dx + dy * dy;
        for (std::size_t j = a + 1; j < b; ++j) {
            const double px = pts_[j].x - pts_[a].x, py = pts_[j].y - pts_[a].y;
            // Distance from the chord as a segment: beyond its ends, from the nearer end.
            const double t = len2 > 0 ? std::clamp((px * dx + py * dy) / len2, 0.0, 1.0) : 0.0;
            const double ex = px - t * dx, ey = py - t * dy;
            if (!(ex * ex + ey * ey <= tol2)) return false;
        }
        return true;
    };
    for (std::size_t i = 2; i < n; ++i) {
        if (i - anchor <= kLongest && fits(anchor, i)) continue;
        anchor = i - 1;
        pts_[kept++] = pts_[anchor];
    }
    pts_[kept++] = pts_[n - 1];
    pts_.resize(kept);
}

void StrokeRasterizer::strokePolyline(bool closed) {
    simplify();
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
    // Far beyond any grid, so the arithmetic below stays finite.
    constexpr double kFar = 1e7;
    ax = std::clamp(ax, -kFar, kFar);
    ay = std::clamp(ay, -kFar, kFar);
    bx = std::clamp(bx, -kFar, kFar);
    by = std::clamp(by, -kFar, kFar);
    const double r = half_;
    // Only the part of the segment within r of the grid can cover any of it: a cell nearer than
    // r to the segment is nearer than r to that part. Clipped to it, every coordinate below is
    // small, so rows and columns are worked out in floats relative to the grid; a clipped end
    // takes its whole cap of rows.
    {
        const double dx = bx - ax, dy = by - ay;
        double t0 = 0, t1 = 1;
        // Keeps the part where p·t ≤ q.
        const auto keep = [&](double p, double q) {
            if (p == 0) return q >= 0;
            const double t = q / p;
            if (p < 0) t0 = std::max(t0, t);
            else t1 = std::min(t1, t);
            return t0 <= t1;
        };
        const double margin = r + 2;
        if (!keep(-dx, ax - (x0_ - margin)) || !keep(dx, x0_ + w_ + margin - ax) || !keep(-dy, ay - (y0_ - margin)) ||
            !keep(dy, y0_ + h_ + margin - ay))
            return;
        if (t0 > 0 || t1 < 1) {
            capA = capA || t0 > 0;
            capB = capB || t1 < 1;
            const double cx = ax + t0 * dx, cy = ay + t0 * dy;
            bx = ax + t1 * dx;
            by = ay + t1 * dy;
            ax = cx;
            ay = cy;
        }
    }
    // The segment relative to the grid's origin. A pixel's offset from its start is taken in
    // doubles, so distances stay exact to well below a level on the largest grids.
    const double axGrid = ax - x0_, ayGrid = ay - y0_;
    const float fax = static_cast<float>(axGrid), fay = static_cast<float>(ayGrid);
    const float fbx = static_cast<float>(bx - x0_), fby = static_cast<float>(by - y0_);
    const float dx = static_cast<float>(bx - ax), dy = static_cast<float>(by - ay);
    const float fr = static_cast<float>(r);
    const float len = std::sqrt(dx * dx + dy * dy);
    // Unit direction along the segment; a dot takes any direction.
    const float ux = len > 0 ? dx / len : 1, uy = len > 0 ? dy / len : 0;
    // Rows: the strip reaches r·|ux| above and below the segment; a capped end reaches r.
    // (An infinite reach stays infinite: r · 0 would not be a number.)
    const float strip = std::min(fr, fr * std::abs(ux));
    const bool aLow = fay <= fby;
    const float lowY = std::min(fay, fby) - ((aLow ? capA : capB) ? fr : strip);
    const float highY = std::max(fay, fby) + ((aLow ? capB : capA) ? fr : strip);
    // Pixels whose centres lie strictly within r of the segment's box; the others get nothing.
    // (Floors and ceilings are held to where ints stay exact: a stroke a billion pixels wide
    // reaches that far.)
    const I4 first = floor4(F4{std::min(fax, fbx) - fr + 0.5f, lowY + 0.5f, 0, 0});
    const I4 last = ceil4(F4{std::max(fax, fbx) + fr - 0.5f, highY - 0.5f, 0, 0});
    const int xa = std::max(0, first[0]), ya = std::max(0, first[1]);
    const int xb = std::min(w_, last[0]), yb = std::min(h_, last[1]);
    if (xa >= xb || ya >= yb) return;
    const float invDy = dy != 0 ? 1 / dy : 0;
    // Half the width, along a row, of the band within r of the line; only worth it (and
    // finite) where the line is steep enough.
    const bool steep = std::abs(uy) > 0.25f;
    const float across = steep ? fr / std::abs(uy) : 0;
    // Per pixel: the signed distance from the line, and how far along the segment the pixel's
    // foot lies from either end.
    const F4 lane{0, 1, 2, 3};
    const F4 stepPerp = F4{} + -uy * 4, stepAlong = F4{} + ux * 4;
    const F4 perpLane = -uy * lane, alongLane = ux * lane;
    const F4 rv = F4{} + fr, ramp = F4{} + static_cast<float>(ramp_);
    const F4 gain = F4{} + static_cast<float>(gain_) * kOne, one = F4{} + 1.0f, zero{};
    // A segment spans a few rows, each needing only a few groups: the columns of four rows are
    // worked out at once, one row per lane.
    const I4 xaLanes = I4{} + xa, xbLanes = I4{} + xb;
    for (int yFirst = ya; yFirst < yb; yFirst += 4) {
        const F4 pyc4 = centres4(I4{0, 1, 2, 3} + yFirst, ayGrid);
        // Only the columns of each row within r of the segment: a long slanted segment costs
        // its length times its width, not the area of its bounding box.
        F4 ta = zero, tb = one;
        if (dy != 0) {
            ta = vmin(vmax((pyc4 - fr) * invDy, zero), one);
            tb = vmin(vmax((pyc4 + fr) * invDy, zero), one);
        }
        const F4 sx0 = fax + ta * dx, sx1 = fax + tb * dx;
        F4 lo = vmin(sx0, sx1) - fr + 0.5f, hi = vmax(sx0, sx1) + fr - 0.5f;
        // A covered pixel lies within r of the segment's line too (caps included): across a
        // slanted row that band is narrower than the stretch above, by up to a third.
        if (steep) {
            const F4 mid = fax + pyc4 * dx * invDy;
            lo = vmax(lo, mid - across + 0.5f);
            hi = vmin(hi, mid + across - 0.5f);
        }
        const I4 ra4 = imax4(xaLanes, floor4(lo));
        // Whole groups of four: they stay within one tile, and the lanes beside the run get their
        // true coverage, nothing.
        const I4 ga4 = ra4 & ~3;
        const F4 pxc4 = centres4(ga4, axGrid);
        const F4 along4 = pxc4 * ux + pyc4 * uy;
        alignas(16) std::int32_t ras[4], rbs[4], gas[4];
        alignas(16) float alongs[4], perps[4], toBs[4];
        store4i(ras, ra4);
        store4i(rbs, imin4(xbLanes, ceil4(hi)));
        store4i(gas, ga4);
        store4(alongs, along4);
        store4(perps, pyc4 * ux - pxc4 * uy);
        store4(toBs, len - along4);
        const int rows = std::min(4, yb - yFirst);
        for (int k = 0; k < rows; ++k) {
            const int y = yFirst + k, ra = ras[k], rb = rbs[k];
            if (ra >= rb) continue;
            const int ga = gas[k];
            F4 perp = perps[k] + perpLane;
            F4 fromA = alongs[k] + alongLane;
            F4 toB = toBs[k] - alongLane;
            // Rows here are never negative.
            const unsigned inRow = static_cast<unsigned>(y) % kTile;
            const std::size_t inTile = std::size_t{inRow} * kTile;
            const std::uint64_t rowGroup = std::uint64_t{1} << (inRow * kGroups);
            const int ty = static_cast<int>(static_cast<unsigned>(y) / kTile);
            int heldTx = -1;
            std::int16_t* cells = nullptr;
            // The groups written in the tile held, gathered before they are marked in it.
            std::uint64_t* written = nullptr;
            std::uint64_t marks = 0;
            for (int x = ga; x < rb; x += 4) {
                const F4 beyond = vmax(vmax(-fromA, -toB), zero);
                const F4 d = vsqrt(perp * perp + beyond * beyond);
                const F4 c = gain * vmin(one, vmax(zero, (rv - d) * ramp));
                // Groups with nothing to add are neither read nor written, and take no tile.
                if (anyPositive(c)) {
                    const int t = static_cast<int>(static_cast<unsigned>(x) / kTile);
                    if (t != heldTx) {
                        if (written) *written |= marks;
                        marks = 0;
                        heldTx = t;
                        const std::size_t slot = tile(t, ty);
                        cells = &pool_[slot * kTileCells + inTile];
                        written = &groups_[slot];
                    }
                    maxCells4(cells + (x - t * kTile), c);
                    marks |= rowGroup << ((x - t * kTile) / 4);
                }
                perp += stepPerp;
                fromA += stepAlong;
                toB -= stepAlong;
            }
            if (written) *written |= marks;
        }
    }
}

std::size_t StrokeRasterizer::takeTile(std::size_t at, int tx, int ty) {
    // The pool grows zeroed, and clear() zeroes what was written, so a new tile is blank.
    const std::size_t used = order_.size();
    if ((used + 1) * kTileCells > pool_.size()) {
        pool_.growKeeping((used + 64) * kTileCells);
        groups_.resize(pool_.size() / kTileCells, 0);
    }
    index_[at] = static_cast<std::int32_t>(used);
    order_.push_back(static_cast<std::int32_t>(at));
    setRun(&held_[static_cast<std::size_t>(ty * words_)], tx, tx + 1);
    return used;
}

float StrokeRasterizer::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return 0;
    const std::int32_t slot =
        index_[static_cast<std::size_t>(y / kTile) * static_cast<std::size_t>(tilesX_) + static_cast<std::size_t>(x / kTile)];
    if (slot < 0) return 0;
    return pool_[static_cast<std::size_t>(slot) * kTileCells + static_cast<std::size_t>(y % kTile * kTile + x % kTile)] /
           kOne;
}

void StrokeRasterizer::markWritten(const DrawnTiles& drawn) const {
    if (!drawn.flags) return;
    for (std::size_t slot = 0; slot < order_.size(); ++slot) {
        const std::uint64_t g = groups_[slot];
        if (g == 0) continue;
        // The rows and the groups of four columns written in this tile.
        int top = kTile, bottom = -1;
        unsigned cols = 0;
        for (int row = 0; row < kTile; ++row) {
            const auto bits = static_cast<unsigned>(g >> (row * kGroups)) & ((1u << kGroups) - 1);
            if (bits == 0) continue;
            top = std::min(top, row);
            bottom = row;
            cols |= bits;
        }
        const int at = order_[slot];
        const int x = x0_ + at % tilesX_ * kTile, y = y0_ + at / tilesX_ * kTile;
        const int left = x + 4 * std::countr_zero(cols), right = x + 4 * (32 - std::countl_zero(cols));
        drawn.markRect(left, y + top, right, y + bottom + 1);
    }
}

void StrokeRasterizer::clear() {
    // Most of a tile lies beside the stroke: only the groups written are zeroed.
    for (std::size_t slot = 0; slot < order_.size(); ++slot) {
        std::int16_t* cells = &pool_[slot * kTileCells];
        for (std::uint64_t g = groups_[slot]; g != 0; g &= g - 1) std::memset(cells + 4 * std::countr_zero(g), 0, 8);
        groups_[slot] = 0;
    }
    for (const std::int32_t at : order_) index_[static_cast<std::size_t>(at)] = -1;
    order_.clear();
    std::fill(held_.begin(), held_.end(), 0);
}

}  // namespace umbrascope::render
