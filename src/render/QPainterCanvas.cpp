#include "render/QPainterCanvas.h"

#include <QPen>
#include <algorithm>
#include <cmath>

#include "render/PixelBlend.h"
#include "render/TileRuns.h"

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
    painter_ = &painter;
    painter_->setRenderHint(QPainter::Antialiasing);
    state_.reset();
}

QPainterCanvas::QPainterCanvas(QImage& image) : owned_(std::make_unique<QPainter>(&image)), painter_(owned_.get()) {
    painter_->setRenderHint(QPainter::Antialiasing);
}

QPainterCanvas::~QPainterCanvas() = default;

void QPainterCanvas::fillRect(double x, double y, double width, double height, const CanvasColor& color) {
    painter_->fillRect(QRectF(x, y, width, height), toQColor(color));
}

void QPainterCanvas::strokePath(const CanvasPath& path) {
    if (!(state_.current().width > 0) || path.verbs().empty()) return;
    QPaintDevice* device = painter_->device();
    // The rasteriser knows only round joins and caps.
    if (const auto t = similarity(); t && state_.current().round && directTarget(device)) {
        strokeDirect(*static_cast<QImage*>(device), path, *t);
        return;
    }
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
    const CanvasState& state = state_.current();
    const QRect visible = visibleRect() & target.rect();
    const double width = state.width * t.scale;
    const auto rasterize = [&](double dx, double dy, int margin) {
        const auto box = pixelBounds(StrokeRasterizer::reach(path, t.scale, t.tx + dx, t.ty + dy, width));
        if (!box) return false;
        const QRect bounds = *box & visible.adjusted(-margin, -margin, margin, margin);
        if (bounds.isEmpty()) return false;
        coverage_.rasterize(path, t.scale, t.tx + dx, t.ty + dy, width, bounds.x(), bounds.y(), bounds.width(),
                            bounds.height());
        return true;
    };

    // QPainter may not have finished what it was drawing; our pixels go on top of it.
    painter_->beginNativePainting();
    const CanvasColor& stroke = state.stroke;
    if (state.shadow) {
        const CanvasShadow& s = *state.shadow;
        const double alpha = std::clamp(s.color.a, 0.0, 1.0) * std::clamp(stroke.a, 0.0, 1.0);
        if (alpha > 0 && std::isfinite(s.blur) && std::isfinite(s.dx) && std::isfinite(s.dy)) {
            const double blur = std::max(s.blur, 0.0) * t.scale;
            const bool offset = s.dx != 0 || s.dy != 0;
            if (rasterize(s.dx * t.scale, s.dy * t.scale, GlowRenderer::reachFor(blur))) {
                if (offset) {
                    glow_.paint(target, visible, coverage_, blur, s.color.r, s.color.g, s.color.b, alpha);
                    coverage_.clear();
                } else {
                    // The stroke is blended row by row right after its shadow.
                    const CoverageBlend blend = coverageBlend(target, visible, stroke);
                    const bool stroked = glow_.paint(target, visible, coverage_, blur, s.color.r, s.color.g, s.color.b,
                                                     alpha, [&](int Y) { blend.row(Y); });
                    if (!stroked) blend.all();
                    coverage_.clear();
                }
            }
            if (!offset) {
                painter_->endNativePainting();
                return;
            }
        }
    }
    if (rasterize(0, 0, 0)) {
        coverageBlend(target, visible, stroke).all();
        coverage_.clear();
    }
    painter_->endNativePainting();
}

QPainterCanvas::CoverageBlend QPainterCanvas::coverageBlend(QImage& target, const QRect& visible,
                                                            const CanvasColor& color) const {
    CoverageBlend b;
    b.coverage = &coverage_;
    b.a = static_cast<float>(std::clamp(color.a, 0.0, 1.0) * 255.0);
    b.r = static_cast<float>(std::clamp(color.r, 0.0, 1.0));
    b.g = static_cast<float>(std::clamp(color.g, 0.0, 1.0));
    b.b = static_cast<float>(std::clamp(color.b, 0.0, 1.0));
    b.area = QRect(coverage_.x0(), coverage_.y0(), coverage_.width(), coverage_.height()) & visible;
    if (!(b.a > 0)) b.area = QRect();
    b.bits = target.bits();
    b.stride = target.bytesPerLine();
    return b;
}

void QPainterCanvas::CoverageBlend::row(int Y) const {
    if (Y < area.top() || Y > area.bottom()) return;
    constexpr int tw = StrokeRasterizer::kTileW;
    const StrokeRasterizer& c = *coverage;
    const int count = (c.width() + tw - 1) / tw;
    const int lo = area.left() - c.x0(), hi = area.right() + 1 - c.x0();
    const F4 r4 = F4{} + r, g4 = F4{} + g, b4 = F4{} + b;
    const int y = Y - c.y0();
    const float* cov = c.row(y);
    std::uint32_t* __restrict px = reinterpret_cast<std::uint32_t*>(bits + Y * stride) + c.x0();
    forEachRun(c.tiles(y), count, [&](int t0, int t1) {
        const int xa = std::max(t0 * tw, lo), xb = std::min(t1 * tw, hi);
        // Most of a run lies beside the stroke, where there is nothing to blend.
        int x = xa;
        for (; x + 4 <= xb; x += 4) {
            const F4 v = load4(cov + x);
            if (anyPositive(v)) blendOver4(px + x, v * a, r4, g4, b4);
        }
        for (; x < xb; ++x)
            if (cov[x] > 0) px[x] = blendOver(px[x], cov[x] * a, r, g, b);
    });
}

void QPainterCanvas::CoverageBlend::all() const {
    for (int Y = area.top(); Y <= area.bottom(); ++Y) row(Y);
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
                    coverage_.rasterize(path, t.m11(), t.dx() + s.dx * t.m11(), t.dy() + s.dy * t.m22(),
                                        state.width * scale, bounds.x(), bounds.y(), bounds.width(), bounds.height());
                    const QSize size(visible.right() + 1, visible.bottom() + 1);
                    if (layer_.size() != size) layer_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
                    layer_.fill(Qt::transparent);
                    glow_.paint(layer_, visible, coverage_, blur, s.color.r, s.color.g, s.color.b, alpha);
                    coverage_.clear();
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
