#include "render/QPainterCanvas.h"

#include <QPen>
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "render/PixelBlend.h"

using umbrascope::engine::CanvasColor;
using umbrascope::engine::CanvasPath;
using umbrascope::engine::CanvasShadow;
using umbrascope::engine::CanvasState;

namespace umbrascope::render {

namespace {

QColor toQColor(const CanvasColor& c) {
    return QColor::fromRgbF(static_cast<float>(std::clamp(c.r, 0.0, 1.0)), static_cast<float>(std::clamp(c.g, 0.0, 1.0)),
                            static_cast<float>(std::clamp(c.b, 0.0, 1.0)), static_cast<float>(std::clamp(c.a, 0.0, 1.0)));
}

void buildPath(const CanvasPath& src, QPainterPath& out) {
    out.clear();
    const auto& xy = src.coords();
    std::size_t c = 0;
    for (const auto verb : src.verbs()) {
        switch (verb) {
            case CanvasPath::Verb::move:
                out.moveTo(xy[c], xy[c + 1]);
                c += 2;
                break;
            case CanvasPath::Verb::quad:
                out.quadTo(xy[c], xy[c + 1], xy[c + 2], xy[c + 3]);
                c += 4;
                break;
            case CanvasPath::Verb::close:
                out.closeSubpath();
                break;
        }
    }
}

constexpr double kFar = 1e9;
// Up to this sigma (device pixels) a narrow glow's stroke is read from the glow's own pass. That
// pass then follows the path within a tenth of a pixel, not a tenth of the glow's spread: past
// here its extra segments, each paid over the glow's whole reach, cost more than a pass of the
// stroke's own.
constexpr double kOnePassSigma = 2.75;
// The stroke is read back from a nearness kept in 16 bits, a step of reach / 32767: below a
// hundredth of a pixel for strokes up to this wide (device pixels). Wider ones take two passes.
constexpr double kOnePassWidth = 256;
// Rows ahead of the one being drawn whose pixels are fetched early.
constexpr int kAhead = 4;

// The pixels a box covers, clamped to where ints stay exact, or nothing when it is not finite.
std::optional<QRect> pixelBounds(const StrokeRasterizer::Box& box) {
    if (box.empty || !std::isfinite(box.minX + box.maxX + box.minY + box.maxY)) return std::nullopt;
    const auto lo = [](double v) { return static_cast<int>(std::floor(std::clamp(v, -kFar, kFar))); };
    const auto hi = [](double v) { return static_cast<int>(std::ceil(std::clamp(v, -kFar, kFar))); };
    return QRect(QPoint(lo(box.minX), lo(box.minY)), QPoint(hi(box.maxX), hi(box.maxY)));
}

bool directTarget(QPaintDevice* device) {
    if (!device || device->devType() != QInternal::Image) return false;
    const auto f = static_cast<QImage*>(device)->format();
    return f == QImage::Format_ARGB32_Premultiplied || f == QImage::Format_RGB32;
}

}  // namespace

QPainterCanvas::QPainterCanvas() = default;

QPainterCanvas::QPainterCanvas(QPainter& painter) { begin(painter); }

void QPainterCanvas::begin(QPainter& painter) {
    discard();
    deferred_ = false;
    painter_ = &painter;
    painter_->setRenderHint(QPainter::Antialiasing);
    state_.reset();
}

QPainterCanvas::QPainterCanvas(QImage& image) : owned_(std::make_unique<QPainter>(&image)), painter_(owned_.get()) {
    painter_->setRenderHint(QPainter::Antialiasing);
}

QPainterCanvas::~QPainterCanvas() {
    // An owned painter is still active: what waits is drawn before it ends.
    if (owned_) flush();
}

QPainterCanvas::Layer& QPainterCanvas::layer(std::size_t i) const {
    while (layers_.size() <= i) layers_.push_back(std::make_unique<Layer>());
    return *layers_[i];
}

void QPainterCanvas::setDeferred(bool deferred) {
    if (!deferred) flush();
    deferred_ = deferred;
}

bool QPainterCanvas::deferFill(const std::vector<QRect>& rects, const CanvasColor& color) {
    QPaintDevice* device = painter_->device();
    if (!deferred_ || !directTarget(device) || !(color.a >= 1)) return false;
    auto* target = static_cast<QImage*>(device);
    if (pendingTarget_ && pendingTarget_ != target) flush();
    // The pixel QPainter itself would fill with, in the target's format.
    if (const std::pair key{color, target->format()}; fillOf_ != key) {
        QImage one(1, 1, target->format());
        {
            QPainter p(&one);
            p.fillRect(QRect(0, 0, 1, 1), toQColor(color));
        }
        fillPixel_ = *reinterpret_cast<const std::uint32_t*>(one.constBits());
        fillOf_ = key;
    }
    for (const QRect& r : rects)
        if (const QRect in = r & target->rect(); !in.isEmpty()) fillRects_.push_back(in);
    pendingTarget_ = target;
    return true;
}

void QPainterCanvas::discard() {
    for (std::size_t i = 0; i < pending_; ++i) {
        Layer& l = *layers_[i];
        l.glow.finish();
        l.glowArea = QRect();
        l.coverage.clear();
        l.blurred.clear();
        l.shadowBlend = {};
    }
    pending_ = 0;
    fillRects_.clear();
    pendingTarget_ = nullptr;
}

void QPainterCanvas::flush() {
    if (!pendingTarget_) return;
    QImage& target = *pendingTarget_;
    int top = std::numeric_limits<int>::max(), bottom = std::numeric_limits<int>::min();
    const auto span = [&](const QRect& r) {
        if (r.isEmpty()) return;
        top = std::min(top, r.top());
        bottom = std::max(bottom, r.bottom());
    };
    for (const QRect& r : fillRects_) span(r);
    for (std::size_t i = 0; i < pending_; ++i) {
        span(layers_[i]->glowArea);
        span(layers_[i]->shadowBlend.area);
        span(layers_[i]->blend.area);
    }
    // Fills by their first row; `active` holds those that reach the current one.
    std::sort(fillRects_.begin(), fillRects_.end(), [](const QRect& a, const QRect& b) { return a.top() < b.top(); });
    std::vector<QRect>& active = activeFills_;
    active.clear();
    std::size_t nextFill = 0;
    painter_->beginNativePainting();
    // Rows by address: QImage::scanLine() checks for sharing on every call.
    uchar* const bits = target.bits();
    const qsizetype stride = target.bytesPerLine();
    for (int Y = top; Y <= bottom; ++Y) {
        auto* px = reinterpret_cast<std::uint32_t*>(bits + Y * stride);
        while (nextFill < fillRects_.size() && fillRects_[nextFill].top() <= Y) active.push_back(fillRects_[nextFill++]);
        if (!active.empty()) {
            std::erase_if(active, [&](const QRect& r) { return r.bottom() < Y; });
            for (const QRect& r : active) std::fill(px + r.left(), px + r.right() + 1, fillPixel_);
            // A row's runs are a few lines each, too short for the hardware to see a stream:
            // the lines of a row a little further down are fetched while this one is drawn.
            if (Y + kAhead <= bottom) {
                const auto* ahead = reinterpret_cast<const char*>(bits + (Y + kAhead) * stride);
                for (const QRect& r : active) {
                    if (r.bottom() < Y + kAhead) continue;
                    const char* end = ahead + 4 * (r.right() + 1);
                    for (const char* p = ahead + 4 * r.left(); p < end; p += 64) __builtin_prefetch(p, 1, 3);
                    __builtin_prefetch(end - 1, 1, 3);
                }
            }
        }
        for (std::size_t i = 0; i < pending_; ++i) {
            Layer& l = *layers_[i];
            if (!l.glowArea.isEmpty()) l.glow.compositeRow(px, Y, drawn_);
            l.shadowBlend.row(Y);
            l.blend.row(Y);
        }
    }
    painter_->endNativePainting();
    for (std::size_t i = 0; i < pending_; ++i) {
        const Layer& l = *layers_[i];
        if (l.shadowBlend.coverage && !l.shadowBlend.area.isEmpty()) l.shadowBlend.coverage->markWritten(drawn_);
        if (l.blend.coverage && !l.blend.area.isEmpty()) l.blend.coverage->markWritten(drawn_);
    }
    discard();
}

void QPainterCanvas::trackDrawn(const DrawnTiles& drawn) {
    drawn_ = drawn;
    untracked_ = false;
}

void QPainterCanvas::fillRect(double x, double y, double width, double height, const CanvasColor& color) {
    flush();
    painter_->fillRect(QRectF(x, y, width, height), toQColor(color));
}

void QPainterCanvas::strokePath(const CanvasPath& path) {
    if (!(state_.current().width > 0) || path.verbs().empty()) return;
    QPaintDevice* device = painter_->device();
    // The rasteriser knows only round joins and caps.
    if (const auto t = similarity(); t && state_.current().round && directTarget(device)) {
        strokeDirect(*static_cast<QImage*>(device), path, *t);
        if (!deferred_) flush();
        return;
    }
    flush();
    untracked_ = true;
    strokeLayered(path);
}

std::optional<QPainterCanvas::Similarity> QPainterCanvas::similarity() const {
    // Logical to pixel coordinates; it includes an image's pixel ratio.
    const QTransform t = painter_->combinedTransform();
    if (t.type() > QTransform::TxScale || t.m11() != t.m22() || !(t.m11() > 0)) return std::nullopt;
    return Similarity{t.m11(), t.dx(), t.dy()};
}

QRect QPainterCanvas::visibleRect() const {
    QPaintDevice* device = painter_->device();
    const qreal dpr = device->devicePixelRatio();
    QRect r = device->devType() == QInternal::Image ? static_cast<QImage*>(device)->rect()
                                                    : QRect(0, 0, qRound(device->width() * dpr), qRound(device->height() * dpr));
    if (painter_->hasClipping())
        r &= painter_->combinedTransform().mapRect(painter_->clipBoundingRect()).toAlignedRect();
    return r;
}

void QPainterCanvas::strokeDirect(QImage& target, const CanvasPath& path, const Similarity& t) {
    if (pendingTarget_ && pendingTarget_ != &target) flush();
    const CanvasState& state = state_.current();
    const QRect visible = visibleRect() & target.rect();
    const double width = state.width * t.scale;
    const auto rasterize = [&](StrokeRasterizer& coverage, double dx, double dy, int margin) {
        const auto box = pixelBounds(StrokeRasterizer::reach(path, t.scale, t.tx + dx, t.ty + dy, width));
        if (!box) return false;
        const QRect bounds = *box & visible.adjusted(-margin, -margin, margin, margin);
        if (bounds.isEmpty()) return false;
        coverage.rasterize(path, t.scale, t.tx + dx, t.ty + dy, width, bounds.x(), bounds.y(), bounds.width(),
                           bounds.height());
        return true;
    };

    const CanvasColor& stroke = state.stroke;
    const CanvasShadow* s = state.shadow ? &*state.shadow : nullptr;
    const double alpha = s ? std::clamp(s->color.a, 0.0, 1.0) * std::clamp(stroke.a, 0.0, 1.0) : 0;
    if (!(alpha > 0 && std::isfinite(s->blur) && std::isfinite(s->dx) && std::isfinite(s->dy))) s = nullptr;
    // An offset shadow has coverage of its own: it is drawn at once, after what waits.
    const bool offset = s && (s->dx != 0 || s->dy != 0);
    if (offset) flush();
    Layer& l = layer(pending_);
    const double blur = s ? std::max(s->blur, 0.0) * t.scale : 0;
    const double sigma = GlowRenderer::boundedBlur(blur) / 2;
    // A blur too narrow for a coarser grid is rasterised with the stroke's own distances: a
    // grid of device pixels would cost a full-resolution blur over the stroke's whole reach.
    if (s && !offset && GlowRenderer::downscaleFor(sigma) == 1) {
        const auto box = pixelBounds(StrokeRasterizer::reach(path, t.scale, t.tx, t.ty, width));
        const double beyond = StrokeRasterizer::blurReach(width, sigma) - (width / 2 + 1);
        if (!box) return;
        const int grow = static_cast<int>(std::ceil(std::min(beyond, kFar)));
        const QRect bounds = box->adjusted(-grow, -grow, grow, grow) & visible;
        if (bounds.isEmpty()) return;
        const CanvasColor glow{s->color.r, s->color.g, s->color.b, alpha};
        l.glowArea = QRect();
        if (sigma <= kOnePassSigma && width <= kOnePassWidth) {
            // One pass gives both: the stroke's coverage is read from the same nearness.
            l.blurred.rasterizeNearness(path, t.scale, t.tx, t.ty, width, sigma, bounds.x(), bounds.y(),
                                        bounds.width(), bounds.height(), alpha);
            l.shadowBlend = coverageBlend(l.blurred, target, visible, glow);
            const CoverageBlend line = coverageBlend(l.blurred, target, visible, stroke);
            l.shadowBlend.withStroke = true;
            l.shadowBlend.strokeA = line.a;
            l.shadowBlend.strokeColor = line.color;
            l.blend = {};
        } else {
            l.blurred.rasterizeBlurred(path, t.scale, t.tx, t.ty, width, sigma, bounds.x(), bounds.y(), bounds.width(),
                                       bounds.height(), alpha);
            l.shadowBlend = coverageBlend(l.blurred, target, visible, glow);
            if (rasterize(l.coverage, 0, 0, 0)) l.blend = coverageBlend(l.coverage, target, visible, stroke);
            else l.blend = {};
        }
        ++pending_;
        pendingTarget_ = &target;
        return;
    }
    if (s) {
        if (!offset) {
            // The stroke's own coverage feeds its shadow; the stroke goes on top row by row.
            if (rasterize(l.coverage, 0, 0, GlowRenderer::reachFor(blur))) {
                const GlowRenderer::Stroke own{path, t.scale, t.tx, t.ty, width};
                l.glowArea =
                    l.glow.prepare(target, visible, l.coverage, blur, s->color.r, s->color.g, s->color.b, alpha, &own);
                l.blend = coverageBlend(l.coverage, target, visible, stroke);
                ++pending_;
                pendingTarget_ = &target;
            }
            return;
        }
        if (rasterize(l.coverage, s->dx * t.scale, s->dy * t.scale, GlowRenderer::reachFor(blur))) {
            untracked_ = true;
            painter_->beginNativePainting();
            l.glow.paint(target, visible, l.coverage, blur, s->color.r, s->color.g, s->color.b, alpha);
            painter_->endNativePainting();
            l.coverage.clear();
        }
    }
    if (rasterize(l.coverage, 0, 0, 0)) {
        l.glowArea = QRect();
        l.blend = coverageBlend(l.coverage, target, visible, stroke);
        ++pending_;
        pendingTarget_ = &target;
    }
}

QPainterCanvas::CoverageBlend QPainterCanvas::coverageBlend(const StrokeRasterizer& coverage, QImage& target,
                                                            const QRect& visible, const CanvasColor& color) {
    CoverageBlend b;
    b.coverage = &coverage;
    b.a = static_cast<float>(std::clamp(color.a, 0.0, 1.0) * 255.0);
    b.color = BlendColor::of(static_cast<float>(color.r), static_cast<float>(color.g), static_cast<float>(color.b));
    b.area = QRect(coverage.x0(), coverage.y0(), coverage.width(), coverage.height()) & visible;
    if (!(b.a > 0)) b.area = QRect();
    b.bits = target.bits();
    b.stride = target.bytesPerLine();
    return b;
}

void QPainterCanvas::CoverageBlend::row(int Y) const {
    if (Y < area.top() || Y > area.bottom()) return;
    if (withStroke) {
        glowAndStrokeRow(Y);
        return;
    }
    const StrokeRasterizer& c = *coverage;
    const int lo = area.left() - c.x0(), hi = area.right() + 1 - c.x0();
    std::uint32_t* __restrict px = reinterpret_cast<std::uint32_t*>(bits + Y * stride) + c.x0();
    const float perCell = a / StrokeRasterizer::kOne;
    c.forEachSpan(Y - c.y0(), [&](int x, int n, const std::int16_t* cov, unsigned groups) {
        // The coverage was written a whole frame's work ago and is rarely still in cache: the
        // next rows of the tile are fetched while this one blends.
        __builtin_prefetch(cov + 2 * StrokeRasterizer::kTile);
        const int xa = std::max(x, lo), xb = std::min(x + n, hi);
        if (xa == x && xb == x + n) {
            // Only the groups the stroke wrote; most of a tile lies beside it.
            for (; groups != 0; groups &= groups - 1) {
                const int i = x + 4 * std::countr_zero(groups);
                if (i + 4 <= xb) {
                    blendOver4(px + i, loadCells4(cov + (i - x)) * perCell, color);
                    continue;
                }
                for (int k = i; k < xb; ++k)
                    if (const int v = cov[k - x]; v > 0) px[k] = blendOver(px[k], static_cast<float>(v) * perCell, color);
            }
            return;
        }
        for (int i = xa; i < xb; ++i)
            if (const int v = cov[i - x]; v > 0) px[i] = blendOver(px[i], static_cast<float>(v) * perCell, color);
    });
}

void QPainterCanvas::CoverageBlend::glowAndStrokeRow(int Y) const {
    const StrokeRasterizer& c = *coverage;
    const int lo = area.left() - c.x0(), hi = area.right() + 1 - c.x0();
    std::uint32_t* __restrict px = reinterpret_cast<std::uint32_t*>(bits + Y * stride) + c.x0();
    // Each pixel takes the glow, then the stroke over it, as two layers would give them.
    const auto group = [&](int i, const std::int16_t* cells) {
        const F4 near = loadCells4(cells);
        const F4 glow = c.glowOf(near) * a, line = c.strokeOf(near) * strokeA;
        if (i >= lo && i + 4 <= hi) {
            blendOver4(px + i, glow, color);
            if (anyPositive(line)) blendOver4(px + i, line, strokeColor);
            return;
        }
        for (int k = 0; k < 4; ++k) {
            if (i + k < lo || i + k >= hi || !(near[k] > 0)) continue;
            px[i + k] = blendOver(blendOver(px[i + k], glow[k], color), line[k], strokeColor);
        }
    };
    c.forEachSpan(Y - c.y0(), [&](int x, int n, const std::int16_t* cov, unsigned groups) {
        __builtin_prefetch(cov + 2 * StrokeRasterizer::kTile);
        if (x + n <= lo || x >= hi) return;
        for (; groups != 0; groups &= groups - 1) {
            const int g = 4 * std::countr_zero(groups);
            if (g < n) group(x + g, cov + g);
        }
    });
}

void QPainterCanvas::strokeLayered(const CanvasPath& path) {
    const CanvasState& state = state_.current();
    buildPath(path, path_);
    if (state.shadow) {
        const CanvasShadow& s = *state.shadow;
        const double alpha = std::clamp(s.color.a, 0.0, 1.0) * std::clamp(state.stroke.a, 0.0, 1.0);
        const QTransform t = painter_->combinedTransform();
        if (alpha > 0 && std::isfinite(s.blur) && std::isfinite(s.dx) && std::isfinite(s.dy) &&
            t.type() <= QTransform::TxScale) {
            // A layer the size of the visible device, drawn unscaled beneath the stroke.
            const double scale = std::sqrt(std::abs(t.determinant()));
            const double blur = std::max(s.blur, 0.0) * scale;
            const QRect visible = visibleRect();
            const int margin = GlowRenderer::reachFor(blur);
            const auto box = pixelBounds(StrokeRasterizer::reach(
                path, t.m11(), t.dx() + s.dx * t.m11(), t.dy() + s.dy * t.m22(), state.width * scale));
            if (box) {
                const QRect bounds = *box & visible.adjusted(-margin, -margin, margin, margin);
                if (!bounds.isEmpty() && t.m11() == t.m22()) {
                    Layer& l = layer(0);
                    l.coverage.rasterize(path, t.m11(), t.dx() + s.dx * t.m11(), t.dy() + s.dy * t.m22(),
                                         state.width * scale, bounds.x(), bounds.y(), bounds.width(), bounds.height());
                    const QSize size(visible.right() + 1, visible.bottom() + 1);
                    if (layer_.size() != size) layer_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
                    layer_.fill(Qt::transparent);
                    l.glow.paint(layer_, visible, l.coverage, blur, s.color.r, s.color.g, s.color.b, alpha);
                    l.coverage.clear();
                    painter_->save();
                    painter_->resetTransform();
                    painter_->drawImage(QPointF(0, 0), layer_);
                    painter_->restore();
                }
            }
        }
    }
    QPen pen(toQColor(state.stroke));
    pen.setWidthF(state.width);
    pen.setJoinStyle(state.round ? Qt::RoundJoin : Qt::MiterJoin);
    pen.setCapStyle(state.round ? Qt::RoundCap : Qt::FlatCap);
    painter_->setPen(pen);
    painter_->setBrush(Qt::NoBrush);
    painter_->drawPath(path_);
}

}  // namespace umbrascope::render
