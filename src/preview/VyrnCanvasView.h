#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QRectF>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "engine/VyrnFourierEngine.h"
#include "preview/OverlayLayout.h"

namespace umbrascope {

// The drawing surface: owns one engine, steps it from a 60 Hz timer by the real elapsed
// time, and paints the frame with the name badge and the clock on top.
class VyrnCanvasView : public QWidget {
    Q_OBJECT

public:
    // Where the overlays went on the last paint, for whoever needs to know (tests, owners).
    struct OverlayLayout {
        OverlayMetrics metrics;
        std::optional<QRectF> badge;
        std::optional<QRectF> clock;
        QString badgeText;
    };

    // The engine runs over the shared library unless another one (outliving the view) is given.
    VyrnCanvasView(const VyrnSettings& settings, bool managesOwnTimer, QWidget* parent = nullptr,
                   EngineOptions options = {}, const VyrnDataset* dataset = nullptr);
    ~VyrnCanvasView() override;

    VyrnFourierEngine& engine() { return *engine_; }
    const VyrnSettings& settings() const { return settings_; }
    // Replaces the overlay settings; owners hand the same value to engine().updateSettings.
    void setSettings(const VyrnSettings& settings) { settings_ = settings; }

    // Starts the frame timer unless one runs; the first tick measures from now.
    void startAnimating();
    // Stops and clears the frame timer.
    void stopAnimating();
    bool isAnimating() const { return timer_ != nullptr; }
    const QTimer* timer() const { return timer_.get(); }

    // The monotonic clock in seconds; replaceable so tests can drive the ticks.
    void setClock(std::function<double()> secondsNow) { now_ = std::move(secondsNow); }

    // One timer tick: step the engine by the elapsed time and ask for a redraw.
    void frameTick();

    // Paints the frame and the overlays for a surface of the given size.
    void render(QPainter& painter, QSizeF size);
    // The same into an image of size × dpr pixels kept between frames; null for an empty size.
    const QImage& renderFrame(QSizeF size, qreal dpr);

    const OverlayLayout& lastOverlayLayout() const { return overlay_; }
    int paintCount() const { return paints_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void drawOverlays(QPainter& painter, QSizeF size);
    void drawNameBadge(QPainter& painter, const VyrnItem& item, QSizeF size, const OverlayMetrics& m);
    void drawClock(QPainter& painter, QSizeF size, const OverlayMetrics& m);
    bool onScreen() const;

    VyrnSettings settings_;
    std::unique_ptr<VyrnFourierEngine> engine_;
    std::unique_ptr<QTimer> timer_;
    int tickInCycle_ = 0;
    double lastFrameTime_ = 0;
    std::function<double()> now_;
    QImage frame_;
    OverlayLayout overlay_;
    int paints_ = 0;
};

}  // namespace umbrascope
