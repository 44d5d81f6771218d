#pragma once

#include <QFont>
#include <QImage>
#include <QObject>
#include <QRectF>
#include <QRegion>
#include <QString>
#include <QTime>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/CanvasRecorder.h"
#include "engine/VyrnFourierEngine.h"
#include "preview/OverlayLayout.h"
#include "render/QPainterCanvas.h"

class QPainter;

namespace umbrascope::preview {

// Everything that turns the engine into frames on a surface, shared by the canvas widget, the
// saver's window and the render command: the engine and its settings (held in one place, the
// engine), the 60 Hz cadence, the name badge and clock, and the drawing buffers, which live as
// long as the driver so steady frames allocate nothing.
//
// update() keeps an image the caller holds up to date from frame to frame: it clears, draws
// and reports only the tiles that the strands, their glow and the overlays touch in this frame
// or touched in the previous one, so a frame costs what changes on screen rather than the
// screen's area.
class FrameDriver : public QObject {
    Q_OBJECT

public:
    // Where the overlays went on the last frame, in surface units.
    struct OverlayLayout {
        OverlayMetrics metrics;
        std::optional<QRectF> badge;
        std::optional<QRectF> clock;
        QString badgeText;
    };

    // Side of the square tiles damage is tracked in, in device pixels.
    static constexpr int kTile = 16;
    // Rows of tiles that update() returns as one band.
    static constexpr int kPresentBand = 2;

    // The engine runs over the shared library unless another one (outliving the driver) is given.
    explicit FrameDriver(const VyrnSettings& settings, engine::EngineOptions options = {}, const VyrnDataset* dataset = nullptr,
                         QObject* parent = nullptr);
    ~FrameDriver() override;

    VyrnFourierEngine& engine() { return *engine_; }
    const VyrnFourierEngine& engine() const { return *engine_; }
    const VyrnSettings& settings() const { return engine_->settings(); }
    // Hands new settings to the engine; frames after it draw with them.
    void setSettings(const VyrnSettings& settings);

    // The cadence: a precise timer at 60 Hz, on a fixed grid of sixtieths of a second, that
    // steps the engine by the real elapsed time and then emits ticked(). start() does nothing
    // while it runs.
    void start();
    void stop();
    bool isRunning() const { return timer_ != nullptr; }
    const QTimer* timer() const { return timer_.get(); }
    // Holds a running timer without ending it (a minimised window); the first tick after
    // resuming measures from then.
    void setSuspended(bool suspended);
    bool isSuspended() const { return suspended_; }
    // The monotonic clock in seconds; replaceable so tests can drive the ticks.
    void setClock(std::function<double()> secondsNow) { now_ = std::move(secondsNow); }
    // The time of day the clock overlay shows; replaceable so tests see a fixed one.
    void setTimeOfDay(std::function<QTime()> timeOfDay) { timeOfDay_ = std::move(timeOfDay); }
    // One tick: step the engine by the time since the last one, then emit ticked().
    void tick();

    // The badge and clock are drawn unless switched off here (the render command draws the
    // animation alone).
    void setOverlaysEnabled(bool enabled) { overlaysEnabled_ = enabled; }
    // The base font of the overlay texts and the logical resolution their point sizes use.
    void setOverlayFont(const QFont& font, double logicalDpi);

    // Paints one whole frame with any painter, at the given surface size.
    void paint(QPainter& painter, QSizeF size);

    // Brings `target` up to date with the current frame and returns what changed, in surface
    // units (the image's size over its pixel ratio), in few rectangles: it may take in some
    // pixels that did not change. The image must be drawn only by this
    // driver between calls; a different image, size, ratio or background redraws it whole.
    // Fast with Format_RGB32 or Format_ARGB32_Premultiplied.
    QRegion update(QImage& target);
    // The next update() redraws its target whole.
    void invalidate() { key_ = {}; }

    // A frame image of size × dpr pixels that the driver keeps; `changed` receives what
    // changed since the previous call, in surface units. Null for an empty size.
    const QImage& frame(QSizeF size, qreal dpr, QRegion* changed = nullptr);
    // The frame image as the last frame() left it.
    const QImage& currentFrame() const { return frame_; }

    const OverlayLayout& lastOverlayLayout() const { return overlay_; }

signals:
    void ticked();

private:
    struct TargetKey {
        const void* bits = nullptr;
        QSize size;
        qreal dpr = 0;
        engine::CanvasColor background;
        bool operator==(const TargetKey&) const = default;
    };
    // Texts, fonts and places of the overlays for one frame.
    struct OverlayPlan {
        OverlayLayout layout;
        QFont numberFont, nameFont, clockFont;
        QString number, name, clockText;
        double numberWidth = 0, badgeAscent = 0, clockAscent = 0, px = 0, py = 0;
    };

    OverlayPlan planOverlays(QSizeF size) const;
    void paintOverlays(QPainter& painter, const OverlayPlan& plan);
    QFont overlayFont(double points, QFont::Weight weight) const;
    void restartCadence();
    void scheduleTick();
    void markTiles(const QRectF& deviceRect);
    void markStrokes(double dpr);

    std::unique_ptr<VyrnFourierEngine> engine_;
    std::unique_ptr<QTimer> timer_;
    double cadenceStart_ = 0;  // steady seconds the tick grid counts from
    std::int64_t ticksScheduled_ = 0;
    bool suspended_ = false;
    double lastFrameTime_ = 0;
    std::function<double()> now_;
    std::function<QTime()> timeOfDay_ = &QTime::currentTime;

    bool overlaysEnabled_ = true;
    QFont baseFont_;
    double logicalDpi_ = 96;
    OverlayLayout overlay_;

    render::QPainterCanvas canvas_;
    engine::CanvasRecorder recorded_;
    engine::CanvasRecorder shown_;  // the frame update() last drew
    QString shownClock_;
    QImage frame_;

    TargetKey key_;
    int cols_ = 0, rows_ = 0;
    std::vector<std::uint8_t> current_, previous_;  // tiles touched by this and the last frame
    std::vector<QRectF> previousOverlays_;
    std::vector<std::uint8_t> drawn_;  // tiles the canvas marked as drawn in this frame
    std::vector<QRect> devices_;  // runs of damaged tiles, in device pixels
};

}  // namespace umbrascope::preview
