#include "preview/VyrnCanvasView.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWindow>

using umbrascope::engine::EngineOptions;

namespace umbrascope {

VyrnCanvasView::VyrnCanvasView(const VyrnSettings& settings, bool managesOwnTimer, QWidget* parent,
                               EngineOptions options, const VyrnDataset* dataset)
    : QWidget(parent), driver_(settings, std::move(options), dataset) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMinimumSize(1, 1);
    connect(&driver_, &preview::FrameDriver::ticked, this, &VyrnCanvasView::onTick);
    if (managesOwnTimer) startAnimating();
}

VyrnCanvasView::~VyrnCanvasView() { stopAnimating(); }

void VyrnCanvasView::setSettings(const VyrnSettings& settings) {
    driver_.setSettings(settings);
    stale_ = true;
    update();
}

void VyrnCanvasView::onTick() {
    if (!onScreen()) {
        stale_ = true;
        return;
    }
    QRegion changed;
    driver_.setOverlayFont(font(), logicalDpiY());
    driver_.frame(QSizeF(size()), devicePixelRatioF(), &changed);
    ++frames_;
    stale_ = false;
    if (!changed.isEmpty()) update(changed);
}

bool VyrnCanvasView::onScreen() const {
    if (!isVisible()) return false;
    const QWidget* top = window();
    if (top->windowState() & Qt::WindowMinimized) return false;
    // An unmapped window (another desktop) or a view scrolled out of its viewport shows
    // nothing: the frame waits for the paint that brings it back.
    if (const QWindow* handle = top->windowHandle(); handle && !handle->isExposed()) return false;
    return !visibleRegion().isEmpty();
}

const QImage& VyrnCanvasView::renderFrame(QSizeF size, qreal dpr) {
    driver_.setOverlayFont(font(), logicalDpiY());
    return driver_.frame(size, dpr);
}

void VyrnCanvasView::render(QPainter& painter, QSizeF size) {
    driver_.setOverlayFont(font(), logicalDpiY());
    driver_.paint(painter, size);
}

void VyrnCanvasView::paintEvent(QPaintEvent* event) {
    const qreal dpr = devicePixelRatioF();
    const QImage* frame = &driver_.currentFrame();
    if (stale_ || frame->isNull() || frame->size() != (QSizeF(size()) * dpr).toSize()) {
        frame = &renderFrame(QSizeF(size()), dpr);
        ++frames_;
        stale_ = false;
    }
    if (frame->isNull()) return;
    // Only what the window system asks for: the tiles a tick changed, or what was uncovered.
    QPainter painter(this);
    for (const QRect& r : event->region())
        painter.drawImage(QRectF(r), *frame, QRectF(QPointF(r.topLeft()) * dpr, QSizeF(r.size()) * dpr));
    ++paints_;
}

void VyrnCanvasView::resizeEvent(QResizeEvent* event) {
    stale_ = true;
    QWidget::resizeEvent(event);
}

void VyrnCanvasView::showEvent(QShowEvent* event) {
    // Follow the top-level window's minimised state, whichever window holds the view now.
    QWidget* top = window();
    if (top != watchedWindow_) {
        if (watchedWindow_) watchedWindow_->removeEventFilter(this);
        watchedWindow_ = top;
        top->installEventFilter(this);
    }
    driver_.setSuspended(top->windowState() & Qt::WindowMinimized);
    stale_ = true;
    QWidget::showEvent(event);
}

bool VyrnCanvasView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedWindow_ && event->type() == QEvent::WindowStateChange) {
        const bool minimised = watchedWindow_->windowState() & Qt::WindowMinimized;
        driver_.setSuspended(minimised);
        if (!minimised) {
            stale_ = true;
            update();
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace umbrascope
