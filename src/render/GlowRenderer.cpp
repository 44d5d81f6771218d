#include "render/GlowRenderer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "render/BlurKernels.h"
#include "render/PixelBlend.h"
#include "render/Simd.h"
#include "render/TileRuns.h"

namespace umbrascope::render {

double GlowRenderer::boundedBlur(double blur) { return std::isfinite(blur) ? std::clamp(blur, 0.0, kMaxBlur) : 0.0; }

double GlowRenderer::downscaleFor(double sigma) {
    // Keeps 1.6 cells of sigma, where bilinear upsampling stays within about 5 % of the true
    // curve at its peak: a level or less at the opacities a glow has. Cells need not be a whole
    // number of pixels: rounding down to one would spend up to twice the cells on a blur just
    // short of the next whole size. Below two pixels a cell saves too little to be worth it.
    const double f = boundedBlur(2 * sigma) / 2 / 1.6;
    return f >= 2 ? std::min(f, 16.0) : 1.0;
}

int GlowRenderer::reachFor(double blur) { return static_cast<int>(std::ceil(3 * boundedBlur(blur) / 2)) + 2; }

void GlowRenderer::ensureBuffers(int w, int h) {
    // Grown buffers start zeroed; used parts are zeroed again after every call.
    blur_.reserveZeroed(static_cast<std::size_t>(w));
    stride_ = w;
    words_ = ((w + tileW_ - 1) / tileW_ + 63) / 64;
    const auto occ = static_cast<std::size_t>(h) * static_cast<std::size_t>(words_);
    rowOcc_.assign(static_cast<std::size_t>(words_), 0);
    // The row the horizontal pass reads, and the reduction's scratch row; a few spare cells let
    // groups of four run past the end.
    if (scratch_.size() < static_cast<std::size_t>(w) + 4) scratch_.assign(static_cast<std::size_t>(w) + 4, 0.f);
    hOcc_.assign(occ, 0);
    vOcc_.assign(occ, 0);
}

void GlowRenderer::reduce(const StrokeRasterizer& cov, double f, int h) {
    const int ox = cov.x0() - grid_.left(), oy = cov.y0() - grid_.top();
    const auto ws = static_cast<std::size_t>(stride_);
    reduced_.reserveZeroed(ws * static_cast<std::size_t>(h));
    maskOcc_.assign(static_cast<std::size_t>(h) * static_cast<std::size_t>(words_), 0);
    // Each device pixel is shared between the four cells around its centre with bilinear
    // weights: a plain box reduction would move a thin line's centre by up to half a cell.
    // Separably: a row is shared along x into a scratch row of cells, which is then added to
    // the two grid rows around it.
    const float inv = 1.0f / static_cast<float>(f);
    // The cells stay in the coverage's units of 1/kOne.
    const float share = inv * inv;
    const auto cw = static_cast<std::size_t>(cov.width());
    if (cellOf_.size() < cw) {
        cellOf_.resize(cw);
        weightOf_.resize(cw);
    }
    for (int x = 0; x < cov.width(); ++x) {
        const float u = (static_cast<float>(x + ox) + 0.5f) * inv - 0.5f;
        const int gx = static_cast<int>(std::floor(u));
        cellOf_[static_cast<std::size_t>(x)] = gx;
        weightOf_[static_cast<std::size_t>(x)] = u - static_cast<float>(gx);
    }
    float* __restrict tmp = scratch_.data();
    const int* __restrict cellOf = cellOf_.data();
    const float* __restrict weightOf = weightOf_.data();
    for (int y = 0; y < cov.height(); ++y) {
        const float v = (static_cast<float>(y + oy) + 0.5f) * inv - 0.5f;
        const int gy = static_cast<int>(std::floor(v));
        const float wy = v - static_cast<float>(gy);
        float* top = &reduced_[static_cast<std::size_t>(gy) * ws];
        float* bot = top + ws;
        std::uint64_t* occTop = &maskOcc_[static_cast<std::size_t>(gy * words_)];
        std::uint64_t* occBot = occTop + words_;
        cov.forEachSpan(y, [&](int a, int n, const std::int16_t* src, unsigned groups) {
            const int b = a + n;
            if (groups == 0) return;
            // Most of a tile is empty: only the groups the stroke wrote are shared out.
            for (; groups != 0; groups &= groups - 1) {
                const int i = 4 * std::countr_zero(groups);
                for (int x = a + i; x < std::min(b, a + i + 4); ++x) {
                    const float c = static_cast<float>(src[x - a]);
                    const float wx = weightOf[x];
                    tmp[cellOf[x]] += c * (1 - wx);
                    tmp[cellOf[x] + 1] += c * wx;
                }
            }
            const int ga = cellOf[a], gb = cellOf[b - 1] + 2;
            const float st = share * (1 - wy), sb = share * wy;
            for (int g = ga; g < gb; ++g) {
                top[g] += tmp[g] * st;
                bot[g] += tmp[g] * sb;
                tmp[g] = 0;
            }
            const int ta = std::max(0, ga) / tileW_;
            const int tb = std::min(stride_ / tileW_, (gb - 1) / tileW_ + 1);
            setRun(occTop, ta, tb);
            setRun(occBot, ta, tb);
        });
    }
}

void GlowRenderer::rasterizeOnGrid(const Stroke& stroke, double f, int w, int h) {
    // Cell (i, j) is centred on device pixel (left + (i + 1/2) f, top + (j + 1/2) f), as the
    // reduction shares pixels into cells. Across a line its coverage is the stroke's width in
    // cells under a one-cell ramp each side: the mass of the reduced coverage, with the spread
    // of its bilinear sharing.
    const double inv = 1.0 / f;
    coarse_.rasterize(stroke.path, stroke.scale * inv, (stroke.tx - grid_.left()) * inv,
                      (stroke.ty - grid_.top()) * inv, stroke.width * inv, 0, 0, w, h);
}

void GlowRenderer::buildKernel(double sigma) {
    radius_ = std::max(1, static_cast<int>(std::ceil(3 * sigma)));
    kernel_.resize(static_cast<std::size_t>(2 * radius_ + 1));
    double sum = 0;
    std::vector<double> k(kernel_.size());
    for (int i = -radius_; i <= radius_; ++i) {
        const double v = std::exp(-0.5 * (i * i) / (sigma * sigma));
        k[static_cast<std::size_t>(i + radius_)] = v;
        sum += v;
    }
    for (std::size_t i = 0; i < k.size(); ++i) kernel_[i] = static_cast<float>(k[i] / sum);
}

void GlowRenderer::horizontalRow(int y, int w, float* out) {
    const int tiles = w / tileW_;
    const int grow = (radius_ + tileW_ - 1) / tileW_;
    const int r = radius_;
    const float* k = &kernel_[static_cast<std::size_t>(r)];  // k[-r … r]
    std::uint64_t* hocc = &hOcc_[static_cast<std::size_t>(y * words_)];
    // The mask's row: the reduced grid's, or the coverage's row copied into a zeroed row of
    // cells (its tiles are sparse and it may lie offset in the grid).
    float* m = nullptr;
    const std::uint64_t* occ = nullptr;
    if (source_.coverage) {
        const StrokeRasterizer& cov = *source_.coverage;
        const int ox = source_.ox, sy = y - source_.oy;
        float* row = scratch_.data();
        std::fill(rowOcc_.begin(), rowOcc_.end(), 0);
        if (sy >= 0 && sy < cov.height())
            cov.forEachSpan(sy, [&](int a, int n, const std::int16_t* src, unsigned groups) {
                for (; groups != 0; groups &= groups - 1) {
                    const int i = 4 * std::countr_zero(groups);
                    if (i + 4 <= n) {
                        store4(row + ox + a + i, loadCells4(src + i));
                        continue;
                    }
                    for (int c = i; c < n; ++c) row[ox + a + c] = src[c];
                }
                setRun(rowOcc_.data(), (a + ox) / tileW_, (a + n - 1 + ox) / tileW_ + 1);
            });
        m = row;
        occ = rowOcc_.data();
    } else {
        m = &reduced_[static_cast<std::size_t>(y) * static_cast<std::size_t>(w)];
        occ = &maskOcc_[static_cast<std::size_t>(y * words_)];
    }
    forEachRun(occ, tiles, [&](int t0, int t1) { setRun(hocc, std::max(0, t0 - grow), std::min(tiles, t1 + grow)); });
    // Blocks whose kernel stays within the row, and the ones at either end that it overhangs.
    const int inA = (r + kBlock - 1) / kBlock * kBlock, inB = std::max(w - r, 0) / kBlock * kBlock;
    const auto edge = [&](int a, int b) {
        for (int l = a; l < b; ++l) {
            float sum = 0;
            for (int j = std::max(-r, -l); j <= std::min(r, w - 1 - l); ++j) sum += k[j] * m[l + j];
            out[l] = sum;
        }
    };
    forEachRun(hocc, tiles, [&](int t0, int t1) {
        const int a = t0 * tileW_, b = t1 * tileW_;
        const int ia = std::clamp(inA, a, b), ib = std::clamp(inB, ia, b);
        edge(a, ia);
        blurAlongRow(m, k, r, ia, ib, out);
        edge(ib, b);
    });
    // Spent: zero for the next row or shadow.
    zeroRow(m, occ, w);
}

float* GlowRenderer::ringRow(int row) {
    const int ring = 2 * radius_ + 1;
    return h_.data() + static_cast<std::size_t>(row % ring) * static_cast<std::size_t>(shadow_.w);
}

void GlowRenderer::startBlur() {
    const int ring = 2 * radius_ + 1;
    h_.reserveZeroed(static_cast<std::size_t>(ring) * static_cast<std::size_t>(shadow_.w));
    rowPointers_.assign(static_cast<std::size_t>(ring), nullptr);
    nextRow_ = 0;
}

const std::int16_t* GlowRenderer::blurredRow(int y) {
    // The horizontal blur is kept only for the 2r + 1 rows the vertical pass reads at once,
    // each row in the slot of its number modulo that; a slot is zero where no row wrote. Rows
    // are asked for in increasing order, as the composite goes down the device's rows.
    const int w = shadow_.w, h = shadow_.h;
    const int tiles = w / tileW_;
    const int r = radius_, ring = 2 * r + 1;
    const float* k = &kernel_[static_cast<std::size_t>(r)];
    const int ya = std::max(0, y - r), yb = std::min(h - 1, y + r);
    for (; nextRow_ <= yb; ++nextRow_) {
        // The slot's last row lies above what row y reads.
        if (const int spent = nextRow_ - ring; spent >= 0)
            zeroRow(ringRow(spent), &hOcc_[static_cast<std::size_t>(spent * words_)], w);
        horizontalRow(nextRow_, w, ringRow(nextRow_));
    }
    std::uint64_t* vocc = &vOcc_[static_cast<std::size_t>(y * words_)];
    for (int yy = ya; yy <= yb; ++yy)
        for (int i = 0; i < words_; ++i) vocc[i] |= hOcc_[static_cast<std::size_t>(yy * words_ + i)];
    std::int16_t* out = blur_.data();
    const bool inside = ya == y - r && yb == y + r;
    std::vector<const float*>& rows = rowPointers_;
    for (int yy = ya; yy <= yb; ++yy) rows[static_cast<std::size_t>(yy - y + r)] = ringRow(yy);
    const float* const* around = rows.data() + r;  // around[j]: row y + j
    forEachRun(vocc, tiles, [&](int t0, int t1) {
        if (inside) {
            blurAcrossRows(around, k, r, t0 * tileW_, t1 * tileW_, out);
            return;
        }
        // Near the top or bottom the kernel overhangs the grid: only the rows within it.
        for (int x = t0 * tileW_; x < t1 * tileW_; x += kBlock) {
            F4 lo{}, hi{};
            for (int yy = ya; yy <= yb; ++yy) {
                const float* q = around[yy - y] + x;
                lo += k[yy - y] * load4(q);
                hi += k[yy - y] * load4(q + 4);
            }
            storeCells8(out + x, lo, hi);
        }
    });
    return out;
}

void GlowRenderer::endBlur() {
    // The rows still held, and the mask's rows never blurred, are zeroed for the next shadow.
    const int w = shadow_.w, h = shadow_.h, ring = 2 * radius_ + 1;
    for (int row = std::max(0, nextRow_ - ring); row < nextRow_; ++row)
        zeroRow(ringRow(row), &hOcc_[static_cast<std::size_t>(row * words_)], w);
    if (!source_.coverage)
        for (int row = nextRow_; row < h; ++row)
            zeroRow(&reduced_[static_cast<std::size_t>(row) * static_cast<std::size_t>(w)],
                    &maskOcc_[static_cast<std::size_t>(row * words_)], w);
    coarse_.clear();
    source_ = {};
}

const float* GlowRenderer::upsampledRow(int row, int other, int w, double f, float threshold, const QRect& cols) {
    // Two rows are cached: a device row blends two neighbouring grid rows, and the next device
    // rows mostly need the same ones again.
    int slot = rows_[0].row == row ? 0 : rows_[1].row == row ? 1 : -1;
    if (slot < 0) {
        slot = rows_[0].row == other ? 1 : 0;
        UpRow& r = rows_[static_cast<std::size_t>(slot)];
        for (const auto& [a, b] : r.filled) std::fill(r.values.data() + a, r.values.data() + b, 0.f);
        r.row = row;
        r.spans.clear();
        r.filled.clear();
        const std::int16_t* cells = blurredRow(row);
        const int tiles = (w + tileW_ - 1) / tileW_;
        // The least cell at or above the threshold.
        const auto least = static_cast<std::int16_t>(std::clamp(std::ceil(threshold), 1.f, kOne));
        const auto add = [&](std::vector<std::pair<int, int>>& list, int a, int b) {
            // Pixels that interpolate from cells a … b − 1.
            const int lo = std::max(static_cast<int>(std::floor((a - 1) * f)), cols.left());
            const int hi = std::min(static_cast<int>(std::ceil((b + 1) * f)), cols.right() + 1);
            if (lo >= hi) return;
            if (!list.empty() && lo <= list.back().second)
                list.back().second = std::max(list.back().second, hi);
            else
                list.emplace_back(lo, hi);
        };
        forEachRun(&vOcc_[static_cast<std::size_t>(row * words_)], tiles, [&](int t0, int t1) {
            int a = t0 * tileW_, b = std::min(w, t1 * tileW_);
            // Cells below the threshold cannot lift any pixel by half a level: what is painted
            // ends at the first and last brighter cell. Beyond them a row reads as zero where
            // its neighbour's span is painted.
            while (a + 8 <= b && !anyCellAtLeast8(cells + a, least)) a += 8;
            while (a < b && cells[a] < least) ++a;
            while (b - 8 >= a && !anyCellAtLeast8(cells + b - 8, least)) b -= 8;
            while (b > a && cells[b - 1] < least) --b;
            if (a < b) {
                add(r.spans, a, b);
                add(r.filled, a, b);
            }
        });
        // Marked once per grid row, for every device row that reads it: those whose centre
        // lies within a cell of the row's.
        const int top = grid_.top() + static_cast<int>(std::floor((row - 0.5) * f - 0.5));
        const int bottom = grid_.top() + static_cast<int>(std::ceil((row + 1.5) * f - 0.5)) + 1;
        for (const auto& [lo, hi] : r.spans) drawn_->markRect(grid_.left() + lo, top, grid_.left() + hi, bottom);
        for (const auto& [a, b] : r.filled)
            interpolateRow(cells, w, colIndex_.data(), colWeight_.data(), a, b, r.values.data());
        // Spent: zero for the next row.
        zeroRow(blur_.data(), &vOcc_[static_cast<std::size_t>(row * words_)], w);
    }
    return rows_[static_cast<std::size_t>(slot)].values.data();
}

void GlowRenderer::startComposite(double r, double g, double b, double alpha) {
    Shadow& sh = shadow_;
    const int w = sh.w;
    const double f = sh.f;
    sh.scale = static_cast<float>(alpha * 255.0 / kOne);
    sh.color = BlendColor::of(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b));
    // Below half a level a pixel would round back to itself.
    sh.threshold = 0.25f / sh.scale;
    const auto n = static_cast<std::size_t>(std::ceil(w * f));
    for (auto& row : rows_) {
        for (const auto& [lo, hi] : row.filled) std::fill(row.values.data() + lo, row.values.data() + hi, 0.f);
        row.filled.clear();
        row.spans.clear();
        row.row = -1;
    }
    {
        // Where each column samples the grid: the cell to its left (the grid has a spare
        // column on the right) and the weight of the next one.
        colIndex_.resize(n);
        colWeight_.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            const double u = (static_cast<double>(i) + 0.5) / f - 0.5;
            const int xa = std::clamp(static_cast<int>(std::floor(u)), 0, w - 2);
            colIndex_[i] = xa;
            colWeight_[i] = static_cast<float>(std::clamp(u - xa, 0.0, 1.0));
        }
        for (auto& row : rows_) row.values.reserveZeroed(n);
    }
}

void GlowRenderer::compositeRow(std::uint32_t* line, int Y, const DrawnTiles& drawn) {
    const Shadow& sh = shadow_;
    if (Y < sh.area.top() || Y > sh.area.bottom()) return;
    const int w = sh.w, h = sh.h;
    const double f = sh.f;
    const float scale = sh.scale;
    const BlendColor color = sh.color;
    const float inv = static_cast<float>(1 / f);
    const int x0 = grid_.left(), y0 = grid_.top();
    // Columns of the area relative to the grid's left edge.
    const QRect cols(sh.area.left() - x0, 0, sh.area.width(), 1);
    // Device pixel centres sit at (Y + 0.5) − y0 in mask units of f.
    const float v = (static_cast<float>(Y - y0) + 0.5f) * inv - 0.5f;
    int ya = static_cast<int>(std::floor(v));
    const float wy = v - static_cast<float>(ya);
    int yb = ya + 1;
    ya = std::clamp(ya, 0, h - 1);
    yb = std::clamp(yb, 0, h - 1);
    drawn_ = &drawn;
    const float* __restrict ra = upsampledRow(ya, yb, w, f, sh.threshold, cols);
    const float* __restrict rb = upsampledRow(yb, ya, w, f, sh.threshold, cols);
    const auto& sa_ = rows_[rows_[0].row == ya ? 0 : 1].spans;
    const auto& sb_ = rows_[rows_[0].row == yb ? 0 : 1].spans;
    std::uint32_t* __restrict px = line + x0;
    // A pixel below half a level keeps its value.
    const auto blend = [&](int lo, int hi) { blendGlowSpan(px + lo, ra + lo, rb + lo, wy, scale, color, hi - lo); };
    // The union of both rows' spans; each row is zero outside its own.
    std::size_t i = 0, j = 0;
    while (i < sa_.size() || j < sb_.size()) {
        auto next = [&] {
            if (j >= sb_.size() || (i < sa_.size() && sa_[i].first <= sb_[j].first)) return sa_[i++];
            return sb_[j++];
        };
        auto [lo, hi] = next();
        for (;;) {
            if (i < sa_.size() && sa_[i].first <= hi) hi = std::max(hi, sa_[i++].second);
            else if (j < sb_.size() && sb_[j].first <= hi) hi = std::max(hi, sb_[j++].second);
            else break;
        }
        blend(lo, hi);
    }
}

template <class T>
void GlowRenderer::zeroRow(T* cells, const std::uint64_t* occupied, int w) const {
    forEachRun(occupied, (w + tileW_ - 1) / tileW_,
               [&](int t0, int t1) { std::fill(cells + t0 * tileW_, cells + std::min(w, t1 * tileW_), T{}); });
}

void GlowRenderer::paint(QImage& target, const QRect& visible, const StrokeRasterizer& coverage, double blur,
                         double r, double g, double b, double alpha) {
    const QRect area = prepare(target, visible, coverage, blur, r, g, b, alpha);
    for (int Y = area.top(); Y <= area.bottom(); ++Y)
        compositeRow(reinterpret_cast<std::uint32_t*>(target.scanLine(Y)), Y);
    finish();
}

QRect GlowRenderer::prepare(const QImage& target, const QRect& visible, const StrokeRasterizer& coverage, double blur,
                            double r, double g, double b, double alpha, const Stroke* stroke) {
    shadow_.area = QRect();
    if (!(alpha > 0) || coverage.width() <= 0 || coverage.height() <= 0) return {};
    blur = boundedBlur(blur);
    const double sigma = blur / 2;
    const int reach = reachFor(blur);
    const QRect cov(coverage.x0(), coverage.y0(), coverage.width(), coverage.height());
    const QRect shown = visible.intersected(target.rect());
    const QRect area = cov.adjusted(-reach, -reach, reach, reach).intersected(shown);
    if (area.isEmpty()) return {};
    const double f = sigma > 0 ? downscaleFor(sigma) : 1;
    grid_ = cov.adjusted(-reach, -reach, reach, reach);
    // Tiles of a power-of-two width, at most 512 per row; the grid is whole tiles wide, so every
    // run of tiles is a whole number of the blur's 8-cell blocks.
    int w = static_cast<int>(std::ceil(grid_.width() / f)) + 1;
    const int h = static_cast<int>(std::ceil(grid_.height() / f)) + 1;
    tileW_ = kBlock;
    while ((w + tileW_ - 1) / tileW_ > 512) tileW_ *= 2;
    w = (w + tileW_ - 1) / tileW_ * tileW_;
    ensureBuffers(w, h);
    if (stroke && f > 1) {
        rasterizeOnGrid(*stroke, f, w, h);
        source_ = {&coarse_, 0, 0};
    } else if (f == 1) {
        source_ = {&coverage, coverage.x0() - grid_.left(), coverage.y0() - grid_.top()};
    } else {
        reduce(coverage, f, h);
        source_ = {};
    }

    // Bilinear sharing into cells and bilinear upsampling each widen the curve a little
    // (variance f²/6 in device pixels each); the grid's blur takes that much less.
    const double gridSigma = f > 1 ? std::sqrt(std::max(sigma * sigma / (f * f) - 1.0 / 3, 0.25)) : sigma;
    if (sigma > 0) {
        buildKernel(gridSigma);
    } else {
        radius_ = 0;
        kernel_.assign(1, 1.f);
    }
    shadow_.w = w;
    shadow_.h = h;
    shadow_.f = f;
    shadow_.area = area;
    startBlur();
    startComposite(r, g, b, alpha);
    return area;
}

void GlowRenderer::finish() {
    if (shadow_.area.isEmpty()) return;
    endBlur();
    shadow_.area = QRect();
}

}  // namespace umbrascope::render
