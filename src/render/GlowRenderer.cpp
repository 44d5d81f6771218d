#include "render/GlowRenderer.h"

#include <QPainter>
#include <QPen>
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
    // Keeps at least 2.5 mask pixels of sigma, where bilinear upsampling stays within about
    // 2 % of the true curve.
    return std::clamp(static_cast<int>(std::floor(sigma / 2.5)), 1, 16);
}

QRect GlowRenderer::reach(const Stroke& stroke, double dx, double dy, double sigma) const {
    const QRectF b = stroke.path->controlPointRect();
    const double grow = stroke.width / 2 + 1 + std::ceil(3 * sigma) + 1;
    const QRectF r = b.translated(dx, dy).adjusted(-grow, -grow, grow, grow);
    return QRect(QPoint(static_cast<int>(std::floor(r.left())), static_cast<int>(std::floor(r.top()))),
                 QPoint(static_cast<int>(std::ceil(r.right())), static_cast<int>(std::ceil(r.bottom()))));
}

void GlowRenderer::ensureBuffers(int w, int h) {
    if (mask_.isNull() || mask_.width() < w || mask_.height() < h) {
        mask_ = QImage(std::max(w, mask_.width()), std::max(h, mask_.height()), QImage::Format_Alpha8);
        mask_.fill(0);
    }
    const auto n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    if (h_.size() < n) {
        // Grown buffers start zeroed; used parts are zeroed again after every call.
        h_.assign(n, 0.f);
        v_.assign(n, 0.f);
    }
    tileW_ = std::max(16, (w + 511) / 512);
    words_ = ((w + tileW_ - 1) / tileW_ + 63) / 64;
    const auto occ = static_cast<std::size_t>(h) * static_cast<std::size_t>(words_);
    maskOcc_.assign(occ, 0);
    hOcc_.assign(occ, 0);
    vOcc_.assign(occ, 0);
    row_.resize(static_cast<std::size_t>(w));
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
    const auto bpl = static_cast<std::size_t>(mask_.bytesPerLine());
    const uchar* bits = mask_.constBits();
    for (int y = 0; y < h; ++y) {
        const uchar* m = bits + static_cast<std::size_t>(y) * bpl;
        std::uint64_t* occ = &maskOcc_[static_cast<std::size_t>(y * words_)];
        for (int t = 0; t < tiles; ++t) {
            const int a = t * tileW_, b = std::min(w, a + tileW_);
            bool any = false;
            for (int x = a; x < b && !any; ++x) any = m[x] != 0;
            if (any) setRange(occ, t, t + 1);
        }
        std::uint64_t* hocc = &hOcc_[static_cast<std::size_t>(y * words_)];
        forEachRun(occ, words_, tiles, [&](int t0, int t1) { setRange(hocc, std::max(0, t0 - grow), std::min(tiles, t1 + grow)); });

        float* out = &h_[static_cast<std::size_t>(y) * static_cast<std::size_t>(w)];
        forEachRun(hocc, words_, tiles, [&](int t0, int t1) {
            const int a = t0 * tileW_, b = std::min(w, t1 * tileW_);
            // The mask row around the span as floats, so the inner loop vectorises.
            const int ra = std::max(0, a - radius_), rb = std::min(w, b + radius_);
            for (int x = ra; x < rb; ++x) row_[static_cast<std::size_t>(x)] = m[x] * (1.0f / 255.0f);
            for (int k = -radius_; k <= radius_; ++k) {
                const float kv = kernel_[static_cast<std::size_t>(k + radius_)];
                const int lo = std::max(a, ra - k), hi = std::min(b, rb - k);
                const float* src = row_.data() + k;
                for (int x = lo; x < hi; ++x) out[x] += kv * src[x];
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
                const float* src = &h_[static_cast<std::size_t>(yy) * ws];
                for (int x = a; x < b; ++x) out[x] += kv * src[x];
            }
        });
    }
}

void GlowRenderer::composite(QImage& target, const QRect& area, int w, int h, int f, double r, double g, double b,
                             double alpha) {
    const int tiles = (w + tileW_ - 1) / tileW_;
    const bool opaque = target.format() == QImage::Format_RGB32;
    const float scale = static_cast<float>(alpha * 255.0);
    const float cr = static_cast<float>(r), cg = static_cast<float>(g), cb = static_cast<float>(b);
    const auto ws = static_cast<std::size_t>(w);
    const float inv = 1.0f / static_cast<float>(f);
    const int x0 = area_.left(), y0 = area_.top();
    std::vector<std::uint64_t> occ(static_cast<std::size_t>(words_));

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
            for (int X = Xa; X < Xb; ++X) {
                const float u = (static_cast<float>(X - x0) + 0.5f) * inv - 0.5f;
                int xa = static_cast<int>(std::floor(u));
                const float wx = u - static_cast<float>(xa);
                int xb = std::clamp(xa + 1, 0, w - 1);
                xa = std::clamp(xa, 0, w - 1);
                const float top = ra[xa] + wx * (ra[xb] - ra[xa]);
                const float bot = rb[xa] + wx * (rb[xb] - rb[xa]);
                const float cov = top + wy * (bot - top);
                const float sa = cov * scale;  // shadow alpha on the 0–255 scale
                if (sa < 0.25f) continue;      // below half a level after rounding
                const std::uint32_t d = line[X];
                const float keep = 1.0f - sa * (1.0f / 255.0f);
                const auto ch = [&](int shift, float c) {
                    const float o = sa * c + static_cast<float>((d >> shift) & 0xffu) * keep + 0.5f;
                    return static_cast<std::uint32_t>(std::min(o, 255.0f)) << shift;
                };
                const std::uint32_t outA =
                    opaque ? 0xff000000u : ch(24, 1.0f);
                line[X] = outA | ch(16, cr) | ch(8, cg) | ch(0, cb);
            }
        });
    }
}

void GlowRenderer::clearUsed(int w, int h) {
    const int tiles = (w + tileW_ - 1) / tileW_;
    const auto ws = static_cast<std::size_t>(w);
    const auto bpl = static_cast<std::size_t>(mask_.bytesPerLine());
    uchar* bits = mask_.bits();
    for (int y = 0; y < h; ++y) {
        const auto row = static_cast<std::size_t>(y);
        forEachRun(&maskOcc_[row * static_cast<std::size_t>(words_)], words_, tiles, [&](int t0, int t1) {
            const int a = t0 * tileW_, b = std::min(w, t1 * tileW_);
            std::memset(bits + row * bpl + static_cast<std::size_t>(a), 0, static_cast<std::size_t>(b - a));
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

void GlowRenderer::paint(QImage& target, const QRect& clip, const Stroke& stroke, double dx, double dy, double blur,
                         double r, double g, double b, double alpha) {
    if (!(alpha > 0) || !(stroke.width > 0) || stroke.path->isEmpty()) return;
    const double sigma = std::max(blur, 0.0) / 2;
    const QRect visible = clip.intersected(target.rect());
    const QRect area = reach(stroke, dx, dy, sigma).intersected(visible);
    if (area.isEmpty()) return;
    // The mask also takes in the part of the stroke just outside what is painted, whose
    // shadow reaches in.
    const int margin = static_cast<int>(std::ceil(3 * sigma + stroke.width)) + 2;
    const QRect grid = reach(stroke, dx, dy, sigma).intersected(visible.adjusted(-margin, -margin, margin, margin));
    const int f = sigma > 0 ? downscaleFor(sigma) : 1;
    area_ = grid;
    const int w = (grid.width() + f - 1) / f + 1;
    const int h = (grid.height() + f - 1) / f + 1;
    ensureBuffers(w, h);

    {
        QPainter p(&mask_);
        p.setRenderHint(QPainter::Antialiasing);
        p.setClipRect(QRect(0, 0, w, h));
        p.scale(1.0 / f, 1.0 / f);
        p.translate(dx - grid.left(), dy - grid.top());
        QPen pen(Qt::white);
        pen.setWidthF(stroke.width);
        pen.setJoinStyle(Qt::RoundJoin);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(*stroke.path);
    }

    // Coarse rasterising and bilinear upsampling each widen the curve a little (variances
    // f²/12 and f²/6 in device pixels); the mask blur takes that much less.
    const double maskSigma = f > 1 ? std::sqrt(std::max(sigma * sigma / (f * f) - 0.25, 0.25)) : sigma;
    if (sigma > 0) {
        buildKernel(maskSigma);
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
