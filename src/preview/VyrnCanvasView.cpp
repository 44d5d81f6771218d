#include "preview/VyrnCanvasView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTime>
#include <QWindow>
#include <algorithm>
#include <chrono>

#include "render/QPainterCanvas.h"

namespace umbrascope {

namespace {

double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// A system font of `points` logical pixels, as the overlay sizes are given.
QFont overlayFont(const QWidget& widget, double points, QFont::Weight weight) {
    QFont font = widget.font();
    font.setPointSizeF(points * 72.0 / std::max(widget.logicalDpiY(), 1));
    font.setWeight(weight);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

QColor white(double alpha) { return QColor::fromRgbF(1, 1, 1, static_cast<float>(alpha)); }

}  // namespace

VyrnCanvasView::VyrnCanvasView(const VyrnSettings& settings, bool managesOwnTimer, QWidget* parent,
                               EngineOptions options, const VyrnDataset* dataset)
    : QWidget(parent),
      settings_(settings),
      engine_(std::make_unique<VyrnFourierEngine>(dataset ? *dataset : VyrnDataset::shared(), settings, std::move(options))),
      now_(&steadySeconds) {
    lastFrameTime_ = now_();
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMinimumSize(1, 1);
    if (managesOwnTimer) startAnimating();
}

VyrnCanvasView::~VyrnCanvasView() { stopAnimating(); }

void VyrnCanvasView::startAnimating() {
    if (timer_) return;
    lastFrameTime_ = now_();
    timer_ = std::make_unique<QTimer>();
    // A precise timer keeps firing inside the nested loops of slider drags and open menus.
    timer_->setTimerType(Qt::PreciseTimer);
    timer_->setInterval(17);
    tickInCycle_ = 0;
    connect(timer_.get(), &QTimer::timeout, this, [this] {
        // 17, 17, 16 ms: sixty ticks a second on a millisecond timer.
        tickInCycle_ = (tickInCycle_ + 1) % 3;
        timer_->setInterval(tickInCycle_ == 2 ? 16 : 17);
        frameTick();
    });
    timer_->start();
}

void VyrnCanvasView::stopAnimating() {
    if (!timer_) return;
    timer_->stop();
    timer_.reset();
}

void VyrnCanvasView::frameTick() {
    const double now = now_();
    const double dtMs = (now - lastFrameTime_) * 1000.0;
    lastFrameTime_ = now;
    engine_->step(dtMs);
    if (onScreen()) update();
}

bool VyrnCanvasView::onScreen() const {
    if (!isVisible()) return false;
    const QWidget* top = window();
    return !(top->windowState() & Qt::WindowMinimized);
}

const QImage& VyrnCanvasView::renderFrame(QSizeF size, qreal dpr) {
    // An opaque image: the glow composites straight into its pixels.
    const QSize pixels = (size * dpr).toSize();
    if (pixels.isEmpty()) {
        frame_ = QImage();
        return frame_;
    }
    if (frame_.size() != pixels || frame_.devicePixelRatio() != dpr) {
        frame_ = QImage(pixels, QImage::Format_RGB32);
        frame_.setDevicePixelRatio(dpr);
    }
    QPainter p(&frame_);
    render(p, size);
    return frame_;
}

void VyrnCanvasView::paintEvent(QPaintEvent*) {
    const QImage& frame = renderFrame(QSizeF(size()), devicePixelRatioF());
    if (frame.isNull()) return;
    QPainter widgetPainter(this);
    widgetPainter.drawImage(QPointF(0, 0), frame);
    ++paints_;
}

void VyrnCanvasView::render(QPainter& painter, QSizeF size) {
    {
        QPainterCanvas canvas(painter);
        engine_->draw(canvas, size.width(), size.height());
    }
    drawOverlays(painter, size);
}

void VyrnCanvasView::drawOverlays(QPainter& painter, QSizeF size) {
    overlay_ = {};
    const OverlayMetrics m = overlayMetrics(size.width(), size.height());
    overlay_.metrics = m;
    if (!m.visible) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (settings_.showName) {
        if (const auto item = engine_->displayedItem()) drawNameBadge(painter, *item, size, m);
    }
    if (settings_.showClock) drawClock(painter, size, m);
    painter.restore();
}

void VyrnCanvasView::drawNameBadge(QPainter& painter, const VyrnItem& item, QSizeF size, const OverlayMetrics& m) {
    const double fs = m.fontScale;
    const QFont nameFont = overlayFont(*this, 15 * fs, QFont::Medium);
    const QFont numberFont = overlayFont(*this, 12.5 * fs, QFont::Normal);
    const QFontMetricsF nameMetrics(nameFont), numberMetrics(numberFont);

    const QString number = settings_.showDexNumber ? QString::fromStdString(badgeNumberText(item.id)) : QString();
    const QString name = QString::fromStdString(item.name);
    const double numberWidth = number.isEmpty() ? 0 : numberMetrics.horizontalAdvance(number);
    const double tw = numberWidth + nameMetrics.horizontalAdvance(name);
    const double ascent = std::max(nameMetrics.ascent(), number.isEmpty() ? 0.0 : numberMetrics.ascent());
    const double descent = std::max(nameMetrics.descent(), number.isEmpty() ? 0.0 : numberMetrics.descent());
    const double th = ascent + descent;

    const double px = 14 * fs, py = 7 * fs;
    const double bw = tw + 2 * px, bh = th + 2 * py;
    const OverlayPoint o = badgeOrigin(settings_.hudPosition, size.width(), size.height(), m.margin, bw, bh);
    const QRectF badge(o.x, o.y, bw, bh);

    QPainterPath capsule;
    capsule.addRoundedRect(badge, bh / 2, bh / 2);
    painter.fillPath(capsule, QColor::fromRgbF(0, 0, 0, 0.45f));
    painter.setPen(QPen(white(0.12), 1.0));
    painter.drawPath(capsule);

    const double baseline = o.y + py + ascent;
    double x = o.x + px;
    if (!number.isEmpty()) {
        painter.setFont(numberFont);
        painter.setPen(white(0.55));
        painter.drawText(QPointF(x, baseline), number);
        x += numberWidth;
    }
    painter.setFont(nameFont);
    painter.setPen(white(0.92));
    painter.drawText(QPointF(x, baseline), name);

    overlay_.badge = badge;
    overlay_.badgeText = number + name;
}

void VyrnCanvasView::drawClock(QPainter& painter, QSizeF size, const OverlayMetrics& m) {
    const QFont font = overlayFont(*this, 28 * m.fontScale, QFont::Light);
    const QFontMetricsF metrics(font);
    const QString text = QTime::currentTime().toString(QStringLiteral("HH:mm"));
    const double cw = metrics.horizontalAdvance(text);
    const OverlayPoint o = clockOrigin(settings_.hudPosition, size.width(), m.margin, cw);
    painter.setFont(font);
    painter.setPen(white(0.75));
    painter.drawText(QPointF(o.x, o.y + metrics.ascent()), text);
    overlay_.clock = QRectF(o.x, o.y, cw, metrics.height());
}

}  // namespace umbrascope
