#include "saver/SaverWindow.h"

#include <QKeyEvent>
#include <QPainter>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "settings/VyrnStatePersistence.h"

namespace umbrascope {

SaverWindow::SaverWindow(const VyrnSettings& settings, QWindow* parent)
    : QRasterWindow(parent), view_(std::make_unique<VyrnCanvasView>(settings, false)) {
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

SaverWindow::~SaverWindow() {
    // For measuring what a frame costs: how many frames reached the screen.
    if (const char* v = std::getenv("UMBRASCOPE_FRAME_COUNT"); v && *v && std::string_view(v) != "0")
        std::fprintf(stderr, "umbrascope-saver: frames shown: %lld, first frame at %lld ns\n", framesShown_,
                     firstFrameNs_);
}

void SaverWindow::applySettings(const VyrnSettings& settings) {
    if (settings == view_->settings()) return;
    view_->setSettings(settings);
    view_->engine().updateSettings(settings);
    update();
}

void SaverWindow::savePosition() { VyrnStatePersistence::save(view_->engine().playbackState()); }

void SaverWindow::paintEvent(QPaintEvent*) {
    const QImage& frame = view_->renderFrame(QSizeF(size()), devicePixelRatio());
    if (frame.isNull()) return;
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), frame);
    if (framesShown_++ == 0)
        firstFrameNs_ = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
}

void SaverWindow::keyPressEvent(QKeyEvent* event) {
    if (closesOnEscape && event->key() == Qt::Key_Escape) emit closeRequested();
    else QRasterWindow::keyPressEvent(event);
}

}  // namespace umbrascope
