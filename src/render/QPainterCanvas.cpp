#include "render/QPainterCanvas.h"

#include <QPen>
#include <algorithm>
#include <cmath>

namespace umbrascope {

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

bool directTarget(QPaintDevice* device) {
    if (!device || device->devType() != QInternal::Image) return false;
    const auto f = static_cast<QImage*>(device)->format();
    return f == QImage::Format_ARGB32_Premultiplied || f == QImage::Format_RGB32;
}

}  // namespace

QPainterCanvas::QPainterCanvas(QPainter& painter) : painter_(&painter) {
    painter_->setRenderHint(QPainter::Antialiasing);
}

QPainterCanvas::QPainterCanvas(QImage& image) : owned_(std::make_unique<QPainter>(&image)), painter_(owned_.get()) {
    painter_->setRenderHint(QPainter::Antialiasing);
}

QPainterCanvas::~QPainterCanvas() = default;

void QPainterCanvas::fillRect(double x, double y, double width, double height, const CanvasColor& color) {
    painter_->fillRect(QRectF(x, y, width, height), toQColor(color));
}

void QPainterCanvas::setRoundJoinsAndCaps() { state_.round = true; }

void QPainterCanvas::save() { stack_.push_back(state_); }

void QPainterCanvas::restore() {
    if (stack_.empty()) return;
    state_ = stack_.back();
    stack_.pop_back();
}

void QPainterCanvas::setShadow(double dx, double dy, double blur, const CanvasColor& color) {
    state_.shadow = Shadow{dx, dy, blur, color};
}

void QPainterCanvas::setStrokeColor(const CanvasColor& color) { state_.stroke = color; }

void QPainterCanvas::setLineWidth(double width) { state_.width = width; }

void QPainterCanvas::strokePath(const CanvasPath& path) {
    if (!(state_.width > 0) || path.verbs().empty()) return;
    buildPath(path, path_);
    if (state_.shadow) paintShadow(*state_.shadow, std::clamp(state_.stroke.a, 0.0, 1.0));
    QPen pen(toQColor(state_.stroke));
    pen.setWidthF(state_.width);
    pen.setJoinStyle(state_.round ? Qt::RoundJoin : Qt::MiterJoin);
    pen.setCapStyle(state_.round ? Qt::RoundCap : Qt::FlatCap);
    painter_->setPen(pen);
    painter_->setBrush(Qt::NoBrush);
    painter_->drawPath(path_);
}

void QPainterCanvas::paintShadow(const Shadow& shadow, double strokeAlpha) {
    const double alpha = std::clamp(shadow.color.a, 0.0, 1.0) * strokeAlpha;
    if (!(alpha > 0) || !std::isfinite(shadow.blur) || !std::isfinite(shadow.dx) || !std::isfinite(shadow.dy)) return;
    // The glow works in device pixels: map the path, width, offset and blur through the
    // painter's transform (a uniform scale and a translation in every use here).
    const QTransform t = painter_->combinedTransform();
    const double s = std::sqrt(std::abs(t.determinant()));
    devicePath_ = t.map(path_);
    const QPointF offset = t.map(QPointF(shadow.dx, shadow.dy)) - t.map(QPointF(0, 0));
    const GlowRenderer::Stroke stroke{&devicePath_, state_.width * s};
    const double blur = std::max(shadow.blur, 0.0) * s;
    const CanvasColor& c = shadow.color;

    QPaintDevice* device = painter_->device();
    QRect clip(0, 0, device->width() * static_cast<int>(device->devicePixelRatio()),
               device->height() * static_cast<int>(device->devicePixelRatio()));
    if (painter_->hasClipping()) clip &= t.mapRect(painter_->clipBoundingRect()).toAlignedRect();

    if (directTarget(device)) {
        // QPainter may hold pending spans; drawing straight into the pixels must come after them.
        painter_->beginNativePainting();
        glow_.paint(*static_cast<QImage*>(device), clip, stroke, offset.x(), offset.y(), blur, c.r, c.g, c.b, alpha);
        painter_->endNativePainting();
        return;
    }
    // Elsewhere: a transparent layer the size of the device, drawn unscaled.
    if (layer_.size() != clip.size() + QSize(clip.x(), clip.y()))
        layer_ = QImage(clip.size() + QSize(clip.x(), clip.y()), QImage::Format_ARGB32_Premultiplied);
    layer_.fill(Qt::transparent);
    glow_.paint(layer_, clip, stroke, offset.x(), offset.y(), blur, c.r, c.g, c.b, alpha);
    painter_->save();
    painter_->resetTransform();
    painter_->drawImage(QPointF(0, 0), layer_);
    painter_->restore();
}

}  // namespace umbrascope
