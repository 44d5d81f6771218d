#include "preview/FrameDriver.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTime>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "render/GlowRenderer.h"

using umbrascope::engine::Canvas2D;
using umbrascope::engine::CanvasColor;
using umbrascope::engine::CanvasPath;
using umbrascope::engine::CanvasRecorder;
using umbrascope::engine::EngineOptions;
using umbrascope::render::GlowRenderer;

namespace umbrascope::preview {

namespace {

double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

QColor white(double alpha) { return QColor::fromRgbF(1, 1, 1, static_cast<float>(alpha)); }

// Plays a recorded frame onto a canvas, each stroke with the state it was drawn with. The
// first `skipFills` fills are left out.
void replay(const CanvasRecorder& frame, Canvas2D& canvas, std::size_t skipFills = 0) {
    std::size_t fill = 0, stroke = 0;
    for (const auto op : frame.ops()) {
        if (op == CanvasRecorder::Op::fillRect) {
            const auto& f = frame.fills()[fill++];
            if (fill <= skipFills) continue;
            canvas.fillRect(f.x, f.y, f.width, f.height, f.color);
        } else if (op == CanvasRecorder::Op::strokePath) {
            const auto& s = frame.strokes()[stroke++];
            canvas.save();
            if (s.roundJoinsAndCaps) canvas.setRoundJoinsAndCaps();
            if (s.shadow) canvas.setShadow(s.shadow->dx, s.shadow->dy, s.shadow->blur, s.shadow->color);
            canvas.setStrokeColor(s.color);
            canvas.setLineWidth(s.width);
            canvas.strokePath(s.path);
            canvas.restore();
        }
    }
}

}  // namespace

FrameDriver::FrameDriver(const VyrnSettings& settings, EngineOptions options, const VyrnDataset* dataset,
                         QObject* parent)
    : QObject(parent),
      engine_(std::make_unique<VyrnFourierEngine>(dataset ? *dataset : VyrnDataset::shared(), settings,
                                                  std::move(options))),
      now_(&steadySeconds) {
    // The render command draws without an application object, and without overlays.
    if (qGuiApp) {
        baseFont_ = QGuiApplication::font();
        if (const QScreen* screen = QGuiApplication::primaryScreen()) logicalDpi_ = screen->logicalDotsPerInchY();
    }
    lastFrameTime_ = now_();
}

FrameDriver::~FrameDriver() { stop(); }

void FrameDriver::setSettings(const VyrnSettings& settings) { engine_->updateSettings(settings); }

void FrameDriver::start() {
    if (timer_) return;
    lastFrameTime_ = now_();
    timer_ = std::make_unique<QTimer>();
    // A precise timer keeps firing inside the nested loops of slider drags and open menus.
    timer_->setTimerType(Qt::PreciseTimer);
    timer_->setSingleShot(true);
    connect(timer_.get(), &QTimer::timeout, this, [this] {
        // Scheduled first: the tick may stop or suspend the driver.
        scheduleTick();
        tick();
    });
    if (!suspended_) restartCadence();
}

void FrameDriver::stop() {
    if (!timer_) return;
    timer_->stop();
    timer_.reset();
}

void FrameDriver::restartCadence() {
    cadenceStart_ = steadySeconds();
    ticksScheduled_ = 0;
    scheduleTick();
}

void FrameDriver::scheduleTick() {
    // Ticks fall on a fixed grid of sixtieths of a second from the start: a timer restarted
    // after each tick would add its wake-up delay to every frame and fall short of 60 Hz. A
    // tick too late for its slot (a slow frame, a stopped process) moves to the next free
    // slot rather than being made up in a burst; the engine steps by the real time anyway.
    constexpr double kRate = 60;
    const double now = steadySeconds();
    double due = cadenceStart_ + static_cast<double>(++ticksScheduled_) / kRate;
    if (due <= now) {
        ticksScheduled_ = static_cast<std::int64_t>(std::floor((now - cadenceStart_) * kRate)) + 1;
        due = cadenceStart_ + static_cast<double>(ticksScheduled_) / kRate;
    }
    timer_->start(std::chrono::milliseconds(std::lround((due - now) * 1000)));
}

void FrameDriver::setSuspended(bool suspended) {
    if (suspended == suspended_) return;
    suspended_ = suspended;
    if (!timer_) return;
    if (suspended) {
        timer_->stop();
    } else {
        lastFrameTime_ = now_();
        restartCadence();
    }
}

void FrameDriver::tick() {
    const double now = now_();
    const double dtMs = (now - lastFrameTime_) * 1000.0;
    lastFrameTime_ = now;
    engine_->step(dtMs);
    emit ticked();
}

void FrameDriver::setOverlayFont(const QFont& font, double logicalDpi) {
    baseFont_ = font;
    if (logicalDpi > 0) logicalDpi_ = logicalDpi;
}

QFont FrameDriver::overlayFont(double points, QFont::Weight weight) const {
    // Overlay sizes are given in surface units; the font takes points.
    QFont font = baseFont_;
    font.setPointSizeF(points * 72.0 / std::max(logicalDpi_, 1.0));
    font.setWeight(weight);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

FrameDriver::OverlayPlan FrameDriver::planOverlays(QSizeF size) const {
    OverlayPlan plan;
    const OverlayMetrics m = overlayMetrics(size.width(), size.height());
    plan.layout.metrics = m;
    if (!overlaysEnabled_ || !m.visible) return plan;
    const VyrnSettings& s = settings();
    const double fs = m.fontScale;
    if (s.showName) {
        if (const auto item = engine_->displayedItem()) {
            plan.nameFont = overlayFont(15 * fs, QFont::Medium);
            plan.numberFont = overlayFont(12.5 * fs, QFont::Normal);
            const QFontMetricsF nameMetrics(plan.nameFont), numberMetrics(plan.numberFont);
            plan.number = s.showDexNumber ? QString::fromStdString(badgeNumberText(item->id)) : QString();
            plan.name = QString::fromStdString(item->name);
            plan.numberWidth = plan.number.isEmpty() ? 0 : numberMetrics.horizontalAdvance(plan.number);
            const double tw = plan.numberWidth + nameMetrics.horizontalAdvance(plan.name);
            const bool number = !plan.number.isEmpty();
            plan.badgeAscent = std::max(nameMetrics.ascent(), number ? numberMetrics.ascent() : 0.0);
            const double descent = std::max(nameMetrics.descent(), number ? numberMetrics.descent() : 0.0);
            const double th = plan.badgeAscent + descent;
            plan.px = 14 * fs;
            plan.py = 7 * fs;
            const double bw = tw + 2 * plan.px, bh = th + 2 * plan.py;
            const OverlayPoint o = badgeOrigin(s.hudPosition, size.width(), size.height(), m.margin, bw, bh);
            plan.layout.badge = QRectF(o.x, o.y, bw, bh);
            plan.layout.badgeText = plan.number + plan.name;
        }
    }
    if (s.showClock) {
        plan.clockFont = overlayFont(28 * fs, QFont::Light);
        const QFontMetricsF metrics(plan.clockFont);
        plan.clockText = timeOfDay_().toString(QStringLiteral("HH:mm"));
        const double cw = metrics.horizontalAdvance(plan.clockText);
        const OverlayPoint o = clockOrigin(s.hudPosition, size.width(), m.margin, cw);
        plan.clockAscent = metrics.ascent();
        plan.layout.clock = QRectF(o.x, o.y, cw, metrics.height());
    }
    return plan;
}

void FrameDriver::paintOverlays(QPainter& painter, const OverlayPlan& plan) {
    overlay_ = plan.layout;
    if (!plan.layout.badge && !plan.layout.clock) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (const auto& badge = plan.layout.badge) {
        const double bh = badge->height();
        QPainterPath capsule;
        capsule.addRoundedRect(*badge, bh / 2, bh / 2);
        painter.fillPath(capsule, QColor::fromRgbF(0, 0, 0, 0.45f));
        painter.setPen(QPen(white(0.12), 1.0));
        painter.drawPath(capsule);
        const double baseline = badge->top() + plan.py + plan.badgeAscent;
        double x = badge->left() + plan.px;
        if (!plan.number.isEmpty()) {
            painter.setFont(plan.numberFont);
            painter.setPen(white(0.55));
            painter.drawText(QPointF(x, baseline), plan.number);
            x += plan.numberWidth;
        }
        painter.setFont(plan.nameFont);
        painter.setPen(white(0.92));
        painter.drawText(QPointF(x, baseline), plan.name);
    }
    if (const auto& clock = plan.layout.clock) {
        painter.setFont(plan.clockFont);
        painter.setPen(white(0.75));
        painter.drawText(QPointF(clock->left(), clock->top() + plan.clockAscent), plan.clockText);
    }
    painter.restore();
}

void FrameDriver::paint(QPainter& painter, QSizeF size) {
    canvas_.begin(painter);
    engine_->draw(canvas_, size.width(), size.height());
    paintOverlays(painter, planOverlays(size));
}

void FrameDriver::markTiles(const QRectF& r) {
    if (!std::isfinite(r.left() + r.right() + r.top() + r.bottom())) return;
    const auto cell = [](double v, int count) {
        return static_cast<int>(std::clamp(std::floor(v / kTile), 0.0, static_cast<double>(count - 1)));
    };
    if (r.right() < 0 || r.bottom() < 0 || r.left() >= cols_ * kTile || r.top() >= rows_ * kTile) return;
    const int c0 = cell(r.left(), cols_), c1 = cell(r.right(), cols_);
    const int r0 = cell(r.top(), rows_), r1 = cell(r.bottom(), rows_);
    for (int y = r0; y <= r1; ++y)
        std::fill(current_.begin() + y * cols_ + c0, current_.begin() + y * cols_ + c1 + 1, std::uint8_t{1});
}

void FrameDriver::markStrokes(double dpr) {
    for (const auto& s : recorded_.strokes()) {
        if (!(s.width > 0)) continue;
        // Every pixel the stroke or its shadow may change lies within `pad` of the path's
        // control polygon (the glow grid's upsampling adds a few cells beyond the reach).
        double pad = s.width * dpr / 2 + 2;
        double ox = 0, oy = 0;
        if (s.shadow) {
            const double blur = GlowRenderer::boundedBlur(s.shadow->blur * dpr);
            pad += GlowRenderer::reachFor(blur) + 2 * GlowRenderer::downscaleFor(blur / 2) + 2;
            ox = std::isfinite(s.shadow->dx) ? s.shadow->dx * dpr : 0;
            oy = std::isfinite(s.shadow->dy) ? s.shadow->dy * dpr : 0;
        }
        const auto& xy = s.path.coords();
        std::size_t c = 0;
        double px = 0, py = 0;
        const auto mark = [&](double x0, double y0, double x1, double y1) {
            QRectF box(QPointF(std::min(x0, x1), std::min(y0, y1)), QPointF(std::max(x0, x1), std::max(y0, y1)));
            box = box.adjusted(-pad, -pad, pad, pad);
            markTiles(box);
            if (ox != 0 || oy != 0) markTiles(box.translated(ox, oy));
        };
        double sx = 0, sy = 0;
        for (const auto verb : s.path.verbs()) {
            switch (verb) {
                case CanvasPath::Verb::move:
                    px = sx = xy[c] * dpr;
                    py = sy = xy[c + 1] * dpr;
                    c += 2;
                    mark(px, py, px, py);
                    break;
                case CanvasPath::Verb::quad: {
                    const double cx = xy[c] * dpr, cy = xy[c + 1] * dpr, ex = xy[c + 2] * dpr, ey = xy[c + 3] * dpr;
                    c += 4;
                    mark(std::min({px, cx, ex}), std::min({py, cy, ey}), std::max({px, cx, ex}),
                         std::max({py, cy, ey}));
                    px = ex;
                    py = ey;
                    break;
                }
                case CanvasPath::Verb::close:
                    mark(px, py, sx, sy);
                    px = sx;
                    py = sy;
                    break;
            }
        }
    }
}

QRegion FrameDriver::update(QImage& target) {
    if (target.isNull()) return {};
    const qreal dpr = target.devicePixelRatio();
    const QSizeF size = QSizeF(target.size()) / dpr;

    // shown_ keeps the frame the image shows; recorded_ takes the new one.
    std::swap(recorded_, shown_);
    recorded_.clear();
    engine_->draw(recorded_, size.width(), size.height());
    const OverlayPlan plan = planOverlays(size);

    // The background is the fill that covers the whole surface (the engine's first).
    const auto isBackground = [&](const CanvasRecorder::Fill& f) {
        return f.x <= 0 && f.y <= 0 && f.x + f.width >= size.width() && f.y + f.height >= size.height();
    };
    CanvasColor background;
    for (const auto& f : recorded_.fills())
        if (isBackground(f)) background = f.color;

    const TargetKey key{target.constBits(), target.size(), dpr, background};
    const bool whole = !(key == key_);
    key_ = key;
    // Nothing moved (playback is paused) and the overlays read the same: the image already
    // shows this frame.
    const auto sameOverlays = [&] {
        const OverlayLayout& was = overlay_;
        return was.badge == plan.layout.badge && was.clock == plan.layout.clock &&
               was.badgeText == plan.layout.badgeText && shownClock_ == plan.clockText;
    };
    if (!whole && recorded_.sameDrawing(shown_) && sameOverlays()) return {};
    shownClock_ = plan.clockText;
    cols_ = (target.width() + kTile - 1) / kTile;
    rows_ = (target.height() + kTile - 1) / kTile;
    const auto tiles = static_cast<std::size_t>(cols_) * static_cast<std::size_t>(rows_);
    if (whole || previous_.size() != tiles) previous_.assign(tiles, 1);
    current_.assign(tiles, 0);

    // Any other fill, and the overlays of this frame and the last, are redrawn where they lie.
    for (const auto& f : recorded_.fills())
        if (!(f.color == background && isBackground(f)))
            markTiles(QRectF(f.x * dpr, f.y * dpr, f.width * dpr, f.height * dpr));
    std::vector<QRectF> overlays;
    for (const auto& r : {plan.layout.badge, plan.layout.clock})
        if (r) overlays.push_back(QRectF(r->topLeft() * dpr, r->size() * dpr).adjusted(-2, -2, 2, 2));
    for (const auto& r : overlays) markTiles(r);
    for (const auto& r : previousOverlays_) markTiles(r);
    previousOverlays_ = overlays;

    // Runs of tiles flagged in this frame or the last, per band of `band` rows, in device pixels.
    const auto runs = [&](std::vector<QRect>& out, int band) {
        out.clear();
        const std::uint8_t* a = current_.data();
        const std::uint8_t* b = previous_.data();
        for (int y = 0; y < rows_; y += band) {
            const int n = std::min(band, rows_ - y);
            const auto row = static_cast<std::size_t>(y) * static_cast<std::size_t>(cols_);
            const auto cols = static_cast<std::size_t>(cols_);
            const auto at = [&](int x) {
                for (int k = 0; k < n; ++k) {
                    const std::size_t i = row + static_cast<std::size_t>(k) * cols + static_cast<std::size_t>(x);
                    if ((a[i] | b[i]) != 0) return true;
                }
                return false;
            };
            for (int x = 0; x < cols_;) {
                // Most of a row is empty: eight tiles at a time past it.
                if (x + 8 <= cols_) {
                    std::uint64_t any = 0;
                    for (int k = 0; k < n; ++k) {
                        std::uint64_t wa, wb;
                        const std::size_t i = row + static_cast<std::size_t>(k) * cols + static_cast<std::size_t>(x);
                        std::memcpy(&wa, a + i, 8);
                        std::memcpy(&wb, b + i, 8);
                        any |= wa | wb;
                    }
                    if (any == 0) {
                        x += 8;
                        continue;
                    }
                }
                if (!at(x)) {
                    ++x;
                    continue;
                }
                const int start = x;
                while (x < cols_ && at(x)) ++x;
                out.push_back(QRect(start * kTile, y * kTile, (x - start) * kTile, n * kTile));
            }
        }
    };
    // Where the background is the frame's first fill and the canvas can clear it in its pass
    // over the rows, only what the last frame drew needs clearing (everything else shows the
    // background already), and this frame's damage is what its strokes and glows actually
    // wrote: the canvas marks it as it draws. Otherwise each stroke's damage is bounded
    // beforehand, and the whole damage is cleared and drawn.
    const auto& ops = recorded_.ops();
    const bool backgroundFirst =
        !ops.empty() && ops.front() == CanvasRecorder::Op::fillRect && isBackground(recorded_.fills().front());
    runs(devices_, 1);
    QPainter painter(&target);
    canvas_.begin(painter);
    canvas_.setDeferred(true);
    const bool tracked = backgroundFirst && canvas_.deferFill(devices_, recorded_.fills().front().color);
    if (tracked) {
        drawn_.assign(tiles, 0);
        canvas_.trackDrawn({drawn_.data(), cols_, rows_, kTile});
        replay(recorded_, canvas_, 1);
        canvas_.setDeferred(false);
        canvas_.trackDrawn({});
        if (canvas_.drewUntracked()) markStrokes(dpr);
        for (std::size_t i = 0; i < tiles; ++i) current_[i] |= drawn_[i];
    } else {
        markStrokes(dpr);
    }

    // The damage: what this frame and the last drew, in surface units.
    runs(devices_, 1);
    if (devices_.empty()) {
        std::swap(current_, previous_);
        return {};
    }
    QRegion changed;
    if (dpr == 1) {
        changed.setRects(devices_.data(), static_cast<int>(devices_.size()));
    } else {
        // Rounded outwards, rows may overlap: a union sorts that out.
        for (const QRect& r : devices_) changed += QRectF(QPointF(r.topLeft()) / dpr, QSizeF(r.size()) / dpr).toAlignedRect();
    }
    changed &= QRectF(QPointF(0, 0), size).toAlignedRect();
    painter.setClipRegion(changed);
    if (!tracked) {
        canvas_.begin(painter);
        canvas_.setDeferred(true);
        replay(recorded_, canvas_);
        canvas_.setDeferred(false);
    }
    paintOverlays(painter, plan);
    if (dpr == 1) {
        // Presented in taller bands: each rectangle is a request of its own to the display
        // server, and a band of rows costs it less than each row apart.
        runs(devices_, kPresentBand);
        changed.setRects(devices_.data(), static_cast<int>(devices_.size()));
        changed &= target.rect();
    }
    std::swap(current_, previous_);
    return changed;
}

const QImage& FrameDriver::frame(QSizeF size, qreal dpr, QRegion* changed) {
    // An opaque image: the glow composites straight into its pixels.
    const QSize pixels = (size * dpr).toSize();
    if (pixels.isEmpty()) {
        frame_ = QImage();
        if (changed) *changed = {};
        return frame_;
    }
    if (frame_.size() != pixels || frame_.devicePixelRatio() != dpr) {
        frame_ = QImage(pixels, QImage::Format_RGB32);
        frame_.setDevicePixelRatio(dpr);
    }
    const QRegion region = update(frame_);
    if (changed) *changed = region;
    return frame_;
}

}  // namespace umbrascope::preview
