#pragma once

#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <QWindow>
#include <QWidget>
#include <functional>

#include "engine/VyrnFourierEngine.h"
#include "preview/FrameDriver.h"

namespace umbrascope {

// The drawing surface of the app: a widget over a frame driver, which owns the engine and its
// settings, steps it at 60 Hz by the real elapsed time and draws the frame with the name badge
// and the clock on top. While the view is hidden, scrolled out of sight or its window
// minimised or unmapped, nothing is drawn; while the window is minimised or unmapped the timer
// rests too.
class VyrnCanvasView : public QWidget {
    Q_OBJECT

public:
    using OverlayLayout = preview::FrameDriver::OverlayLayout;

    // The engine runs over the shared library unless another one (outliving the view) is given.
    VyrnCanvasView(const VyrnSettings& settings, bool managesOwnTimer, QWidget* parent = nullptr,
                   engine::EngineOptions options = {}, const VyrnDataset* dataset = nullptr);
    ~VyrnCanvasView() override;

    VyrnFourierEngine& engine() { return driver_.engine(); }
    const VyrnSettings& settings() const { return driver_.settings(); }
    // Hands new settings to the engine (the one place they live) and redraws.
    void setSettings(const VyrnSettings& settings);

    // Starts the frame timer unless one runs; the first tick measures from now.
    void startAnimating() { driver_.start(); }
    // Stops and clears the frame timer.
    void stopAnimating() { driver_.stop(); }
    bool isAnimating() const { return driver_.isRunning(); }
    const QTimer* timer() const { return driver_.timer(); }

    // The monotonic clock in seconds; replaceable so tests can drive the ticks.
    void setClock(std::function<double()> secondsNow) { driver_.setClock(std::move(secondsNow)); }

    // One timer tick: step the engine by the elapsed time and redraw what changed.
    void frameTick() { driver_.tick(); }

    // Paints the frame and the overlays for a surface of the given size.
    void render(QPainter& painter, QSizeF size);
    // The same into an image of size × dpr pixels kept between frames; null for an empty size.
    const QImage& renderFrame(QSizeF size, qreal dpr);

    const OverlayLayout& lastOverlayLayout() const { return driver_.lastOverlayLayout(); }
    int paintCount() const { return paints_; }
    // Frames drawn into the view's image, by ticks and by paints.
    int frameCount() const { return frames_; }
    preview::FrameDriver& driver() { return driver_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onTick();
    bool onScreen() const;
    // Rests the timer while the window is minimised or unmapped, and wakes it after.
    void followWindow();

    preview::FrameDriver driver_;
    bool stale_ = true;  // the frame image is behind the engine
    QPointer<QWidget> watchedWindow_;
    QPointer<QWindow> watchedHandle_;
    int paints_ = 0;
    int frames_ = 0;
};

}  // namespace umbrascope
