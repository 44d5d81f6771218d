#include "render/GlowRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace umbrascope {

namespace {

// Calls fn(first, last) for every run of set bits in a row of tile flags.
template <class Fn>
void forEachRun(const std::uint64_t* words, int count, int tiles, Fn fn) {
    int t = 0;
    while (t < tiles) {
        const std::uint64_t w = words[t / 64] >> (t % 64);
        if (w == 0) {
            t = (t / 64 + 1) * 64;
            continue;
        }
        t += std::countr_zero(w);
        if (t >= tiles) break;
        int e = t;
        while (e < tiles && ((words[e / 64] >> (e % 64)) & 1u)) ++e;
        fn(t, e);
        t = e;
    }
    (void)count;
}

void setRange(std::uint64_t* words, int a, int b) {
    for (int t = a; t < b; ++t) words[t / 64] |= std::uint64_t{1} << (t % 64);
}

}  // namespace

int GlowRenderer::downscaleFor(double sigma) {
    // Keeps about 2.4 cells of sigma or more, where bilinear upsampling stays within about
    // 3 % of the true curve.
    return std::clamp(static_cast<int>(std::floor(sigma / 2.4)), 1, 16);
}

int GlowRenderer::reachFor(double blur) { return static_cast<int>(std::ceil(3 * std::max(blur, 0.0) / 2)) + 2; }

void GlowRenderer::ensureBuffers(int w, int h) {
    const auto n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    if (m_.size() < n) {
        // Grown buffers start zeroed; used parts are zeroed again after every call.
        m_.assign(n, 0.f);
        h_.assign(n, 0.f);
        v_.assign(n, 0.f);
    }
    stride_ = w;
    tileW_ = std::max(8, (w + 511) / 512);
    words_ = ((w + tileW_ - 1) / tileW_ + 63) / 64;
    const auto occ = static_cast<std::size_t>(h) * static_cast<std::size_t>(words_);
    maskOcc_.assign(occ, 0);
    hOcc_.assign(occ, 0);
    vOcc_.assign(occ, 0);
}

void GlowRenderer::reduce(const StrokeRasterizer& cov, int f) {
    const int ox = cov.x0() - grid_.left(), oy = cov.y0() - grid_.top();
    const int tiles = (cov.width() + StrokeRasterizer::kTileW - 1) / StrokeRasterizer::kTileW;
    const auto ws = static_cast<std::size_t>(stride_);
    if (f == 1) {
        for (int y = 0; y < cov.height(); ++y) {
            const float* src = cov.row(y);
            float* dst = &m_[static_cast<std::size_t>(y + oy) * ws];
            std::uint64_t* occ = &maskOcc_[static_cast<std::size_t>((y + oy) * words_)];
            forEachRun(cov.tiles(y), cov.words(), tiles, [&](int t0, int t1) {
                const int a = t0 * StrokeRasterizer::kTileW, b = std::min(cov.width(), t1 * StrokeRasterizer::kTileW);
                for (int x = a; x < b; ++x) dst[x + ox] += src[x];
                setRange(occ, (a + ox) / tileW_, (b - 1 + ox) / tileW_ + 1);
            });
        }
        return;
    }
    // Each device pixel is shared between the four cells around its centre with bilinear
    // weights: a plain box reduction would move a thin line's centre by up to half a cell.
    const float inv = 1.0f / static_cast<float>(f);
    const float share = inv * inv;
    for (int y = 0; y < cov.height(); ++y) {
        const float v = (static_cast<float>(y + oy) + 0.5f) * inv - 0.5f;
        const int gy = static_cast<int>(std::floor(v));
        const float wy = v - static_cast<float>(gy);
        const float* src = cov.row(y);
        float* top = &m_[static_cast<std::size_t>(gy) * ws];
        float* bot = top + ws;
        std::uint64_t* occTop = &maskOcc_[static_cast<std::size_t>(gy * words_)];
        std::uint64_t* occBot = occTop + words_;
        forEachRun(cov.tiles(y), cov.words(), tiles, [&](int t0, int t1) {
            const int a = t0 * StrokeRasterizer::kTileW, b = std::min(cov.width(), t1 * StrokeRasterizer::kTileW);
            for (int x = a; x < b; ++x) {
                const float c = src[x];
                if (c == 0) continue;
                const float u = (static_cast<float>(x + ox) + 0.5f) * inv - 0.5f;
                const int gx = static_cast<int>(std::floor(u));
                const float wx = u - static_cast<float>(gx);
                const float cs = c * share;
                top[gx] += cs * (1 - wx) * (1 - wy);
                top[gx + 1] += cs * wx * (1 - wy);
                bot[gx] += cs * (1 - wx) * wy;
                bot[gx + 1] += cs * wx * wy;
            }
            const int ta = std::max(0, (a + ox) / f - 1) / tileW_, tb = ((b + ox) / f + 1) / tileW_ + 1;
            setRange(occTop, ta, tb);
            setRange(occBot, ta, tb);
        });
    }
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

void GlowRenderer::horizontalPass(int w, int h) {
    const int tiles = (w + tileW_ - 1) / tileW_;
    const int grow = (radius_ + tileW_ - 1) / tileW_;
    const auto ws = static_cast<std::size_t>(w);
    for (int y = 0; y < h; ++y) {
        const float* m = &m_[static_cast<std::size_t>(y) * ws];
        const std::uint64_t* occ = &maskOcc_[static_cast<std::size_t>(y * words_)];
        std::uint64_t* hocc = &hOcc_[static_cast<std::size_t>(y * words_)];
        forEachRun(occ, words_, tiles, [&](int t0, int t1) { setRange(hocc, std::max(0, t0 - grow), std::min(tiles, t1 + grow)); });
        float* out = &h_[static_cast<std::size_t>(y) * ws];
        forEachRun(hocc, words_, tiles, [&](int t0, int t1) {
            const int a = t0 * tileW_, b = std::min(w, t1 * tileW_);
            for (int k = -radius_; k <= radius_; ++k) {
                const float kv = kernel_[static_cast<std::size_t>(k + radius_)];
                const int lo = std::max(a, -k), hi = std::min(b, w - k);
                const float* __restrict src = m + k;
                float* __restrict dst = out;
                for (int x = lo; x < hi; ++x) dst[x] += kv * src[x];
            }
        });
    }
}

void GlowRenderer::verticalPass(int w, int h) {
    const int tiles = (w + tileW_ - 1) / tileW_;
    const auto ws = static_cast<std::size_t>(w);
    for (int y = 0; y < h; ++y) {
        std::uint64_t* vocc = &vOcc_[static_cast<std::size_t>(y * words_)];
        const int ya = std::max(0, y - radius_), yb = std::min(h - 1, y + radius_);
        for (int yy = ya; yy <= yb; ++yy)
            for (int i = 0; i < words_; ++i) vocc[i] |= hOcc_[static_cast<std::size_t>(yy * words_ + i)];
        float* out = &v_[static_cast<std::size_t>(y) * ws];
        forEachRun(vocc, words_, tiles, [&](int t0, int t1) {
            const int a = t0 * tileW_, b = std::min(w, t1 * tileW_);
            for (int yy = ya; yy <= yb; ++yy) {
                const float kv = kernel_[static_cast<std::size_t>(yy - y + radius_)];
                const float* __restrict src = &h_[static_cast<std::size_t>(yy) * ws];
                float* __restrict dst = out;
                for (int x = a; x < b; ++x) dst[x] += kv * src[x];
            }
        });
    }
}

void GlowRenderer::composite(QImage& target, const QRect& area, int w, int h, int f, double r, double g, double b,
                             double alpha) {
    const int tiles = (w + tileW_ - 1) / tileW_;
    const float scale = static_cast<float>(alpha * 255.0);
    const float cr = static_cast<float>(r), cg = static_cast<float>(g), cb_ = static_cast<float>(b);
    const auto ws = static_cast<std::size_t>(w);
    const float inv = 1.0f / static_cast<float>(f);
    const int x0 = grid_.left(), y0 = grid_.top();
    std::vector<std::uint64_t> occ(static_cast<std::size_t>(words_));
    // Where each column samples the grid: the cell to its left (the grid has a spare column
    // on the right) and the weight of the next one.
    const auto cols = static_cast<std::size_t>(area.width());
    colIndex_.resize(cols);
    colWeight_.resize(cols);
    row_.resize(cols);
    mix_.resize(static_cast<std::size_t>(w) + 1);
    for (int X = area.left(); X <= area.right(); ++X) {
        const float u = (static_cast<float>(X - x0) + 0.5f) * inv - 0.5f;
        const int xa = std::clamp(static_cast<int>(std::floor(u)), 0, w - 2);
        colIndex_[static_cast<std::size_t>(X - area.left())] = xa;
        colWeight_[static_cast<std::size_t>(X - area.left())] = std::clamp(u - static_cast<float>(xa), 0.0f, 1.0f);
    }

    for (int Y = area.top(); Y <= area.bottom(); ++Y) {
        // Device pixel centres sit at (Y + 0.5) − y0 in mask units of f.
        const float v = (static_cast<float>(Y - y0) + 0.5f) * inv - 0.5f;
        int ya = static_cast<int>(std::floor(v));
        const float wy = v - static_cast<float>(ya);
        int yb = ya + 1;
        ya = std::clamp(ya, 0, h - 1);
        yb = std::clamp(yb, 0, h - 1);
        for (int i = 0; i < words_; ++i)
            occ[static_cast<std::size_t>(i)] = vOcc_[static_cast<std::size_t>(ya * words_ + i)] |
                                                vOcc_[static_cast<std::size_t>(yb * words_ + i)];
        const float* ra = &v_[static_cast<std::size_t>(ya) * ws];
        const float* rb = &v_[static_cast<std::size_t>(yb) * ws];
        auto* line = reinterpret_cast<std::uint32_t*>(target.scanLine(Y));
        forEachRun(occ.data(), words_, tiles, [&](int t0, int t1) {
            const int Xa = std::max(area.left(), x0 + t0 * tileW_ * f - f);
            const int Xb = std::min(area.right() + 1, x0 + t1 * tileW_ * f + f);
            // Blend the two grid rows over the run's cells, interpolate along the row, then
            // composite; the first and last loops vectorise.
            const int ca = colIndex_[static_cast<std::size_t>(Xa - area.left())];
            const int cb = colIndex_[static_cast<std::size_t>(Xb - 1 - area.left())] + 1;
            float* __restrict mix = mix_.data();
            for (int c = ca; c <= cb; ++c) mix[c] = (ra[c] + wy * (rb[c] - ra[c])) * scale;
            float* __restrict vals = row_.data();
            const int* __restrict ci = colIndex_.data() + (Xa - area.left());
            const float* __restrict cw = colWeight_.data() + (Xa - area.left());
            const int n = Xb - Xa;
            for (int i = 0; i < n; ++i) vals[i] = mix[ci[i]] + cw[i] * (mix[ci[i] + 1] - mix[ci[i]]);
            // Below half a level the pixel would round back to itself: such pixels at the ends
            // of the run are not even read, and inside it the formula leaves them unchanged.
            int first = 0, last = n - 1;
            while (first <= last && vals[first] < 0.25f) ++first;
            while (last >= first && vals[last] < 0.25f) --last;
            std::uint32_t* __restrict px = line + Xa;
            // Branch-free so it vectorises; an opaque target's alpha stays 255 by the formula.
            for (int i = first; i <= last; ++i) {
                const float sa = vals[i];
                const float keep = 1.0f - sa * (1.0f / 255.0f);
                const std::uint32_t d = px[i];
                const float a = sa + static_cast<float>(d >> 24) * keep + 0.5f;
                const float rr = sa * cr + static_cast<float>((d >> 16) & 0xffu) * keep + 0.5f;
                const float gg = sa * cg + static_cast<float>((d >> 8) & 0xffu) * keep + 0.5f;
                const float bb = sa * cb_ + static_cast<float>(d & 0xffu) * keep + 0.5f;
                const auto to8 = [](float c) { return static_cast<std::uint32_t>(static_cast<int>(std::min(c, 255.0f))); };
                px[i] = (to8(a) << 24) | (to8(rr) << 16) | (to8(gg) << 8) | to8(bb);
            }
        });
    }
}

void GlowRenderer::clearUsed(int w, int h) {
    const int tiles = (w + tileW_ - 1) / tileW_;
    const auto ws = static_cast<std::size_t>(w);
    for (int y = 0; y < h; ++y) {
        const auto row = static_cast<std::size_t>(y);
        forEachRun(&maskOcc_[row * static_cast<std::size_t>(words_)], words_, tiles, [&](int t0, int t1) {
            const int a = t0 * tileW_, b = std::min(w, t1 * tileW_);
            std::fill(m_.begin() + static_cast<std::ptrdiff_t>(row * ws + static_cast<std::size_t>(a)),
                      m_.begin() + static_cast<std::ptrdiff_t>(row * ws + static_cast<std::size_t>(b)), 0.f);
        });
        forEachRun(&hOcc_[row * static_cast<std::size_t>(words_)], words_, tiles, [&](int t0, int t1) {
            const int a = t0 * tileW_, b = std::min(w, t1 * tileW_);
            std::fill(h_.begin() + static_cast<std::ptrdiff_t>(row * ws + static_cast<std::size_t>(a)),
                      h_.begin() + static_cast<std::ptrdiff_t>(row * ws + static_cast<std::size_t>(b)), 0.f);
        });
        forEachRun(&vOcc_[row * static_cast<std::size_t>(words_)], words_, tiles, [&](int t0, int t1) {
            const int a = t0 * tileW_, b = std::min(w, t1 * tileW_);
            std::fill(v_.begin() + static_cast<std::ptrdiff_t>(row * ws + static_cast<std::size_t>(a)),
                      v_.begin() + static_cast<std::ptrdiff_t>(row * ws + static_cast<std::size_t>(b)), 0.f);
        });
    }
}

void GlowRenderer::paint(QImage& target, const QRect& visible, const StrokeRasterizer& coverage, double blur,
                         double r, double g, double b, double alpha) {
    if (!(alpha > 0) || coverage.width() <= 0 || coverage.height() <= 0) return;
    const double sigma = std::max(blur, 0.0) / 2;
    const int reach = reachFor(blur);
    const QRect cov(coverage.x0(), coverage.y0(), coverage.width(), coverage.height());
    const QRect shown = visible.intersected(target.rect());
    const QRect area = cov.adjusted(-reach, -reach, reach, reach).intersected(shown);
    if (area.isEmpty()) return;
    const int f = sigma > 0 ? downscaleFor(sigma) : 1;
    grid_ = cov.adjusted(-reach, -reach, reach, reach);
    const int w = (grid_.width() + f - 1) / f + 1;
    const int h = (grid_.height() + f - 1) / f + 1;
    ensureBuffers(w, h);
    reduce(coverage, f);

    // Bilinear sharing into cells and bilinear upsampling each widen the curve a little
    // (variance f²/6 in device pixels each); the grid's blur takes that much less.
    const double gridSigma = f > 1 ? std::sqrt(std::max(sigma * sigma / (f * f) - 1.0 / 3, 0.25)) : sigma;
    if (sigma > 0) {
        buildKernel(gridSigma);
    } else {
        radius_ = 0;
        kernel_.assign(1, 1.f);
    }
    horizontalPass(w, h);
    verticalPass(w, h);
    composite(target, area, w, h, f, r, g, b, alpha);
    clearUsed(w, h);
}

}  // namespace umbrascope
