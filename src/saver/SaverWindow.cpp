#include "saver/SaverWindow.h"

#include <QKeyEvent>
#include <QPainter>

#include <cstdio>
#include <utility>

#include "settings/VyrnStatePersistence.h"

namespace umbrascope {

namespace {

// The saver has no window of its own to say so in, and saves every second: one line is enough.
void logFailedSave(const Error& error) {
    static bool logged = false;
    if (std::exchange(logged, true)) return;
    std::fprintf(stderr, "umbrascope-saver: cannot save the playback position: %s\n", error.description.c_str());
}

}  // namespace

SaverWindow::SaverWindow(const VyrnSettings& settings, QWindow* parent)
    : QRasterWindow(parent),
      view_(std::make_unique<VyrnCanvasView>(settings, false, nullptr,
                                             EngineOptions{.playback = PlaybackStore::user(&logFailedSave)})) {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(17);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // 17, 17, 16 ms: sixty frames a second on a millisecond timer.
        tickInCycle_ = (tickInCycle_ + 1) % 3;
        timer_.setInterval(tickInCycle_ == 2 ? 16 : 17);
        // A long gap (the process was stopped, the machine slept) is clamped by the engine.
        view_->frameTick();
        update();
    });
    timer_.start();
}

SaverWindow::~SaverWindow() = default;

void SaverWindow::applySettings(const VyrnSettings& settings) {
    if (settings == view_->settings()) return;
    view_->setSettings(settings);
    view_->engine().updateSettings(settings);
    update();
}

void SaverWindow::savePosition() {
    if (auto saved = VyrnStatePersistence::save(view_->engine().playbackState()); !saved) logFailedSave(saved.error());
}

void SaverWindow::paintEvent(QPaintEvent*) {
    const QImage& frame = view_->renderFrame(QSizeF(size()), devicePixelRatio());
    if (frame.isNull()) return;
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), frame);
}

void SaverWindow::keyPressEvent(QKeyEvent* event) {
    if (closesOnEscape && event->key() == Qt::Key_Escape) emit closeRequested();
    else QRasterWindow::keyPressEvent(event);
}

}  // namespace umbrascope
