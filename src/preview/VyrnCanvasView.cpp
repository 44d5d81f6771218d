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
    if (const QWindow* handle = top->windowHandle(); handle && !handle->isExposed()) return false;
    // Scrolled out of its viewport, the view shows nothing: the frame waits for the paint
    // that brings it back. Ancestors' rectangles only (visibleRegion() also subtracts
    // siblings, at a cost that shows at 60 Hz).
    QRect visible = rect();
    for (const QWidget* w = this; !w->isWindow(); w = w->parentWidget()) {
        visible.translate(w->pos());
        visible &= w->parentWidget()->rect();
        if (visible.isEmpty()) return false;
    }
    return true;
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
    // Follow the top-level window's minimised state and its exposure, whichever window holds
    // the view now.
    QWidget* top = window();
    if (top != watchedWindow_) {
        if (watchedWindow_) watchedWindow_->removeEventFilter(this);
        watchedWindow_ = top;
        top->installEventFilter(this);
    }
    QWindow* handle = top->windowHandle();
    if (handle != watchedHandle_) {
        if (watchedHandle_) watchedHandle_->removeEventFilter(this);
        watchedHandle_ = handle;
        if (handle) handle->installEventFilter(this);
    }
    followWindow();
    stale_ = true;
    QWidget::showEvent(event);
}

bool VyrnCanvasView::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == watchedWindow_ && event->type() == QEvent::WindowStateChange) ||
        (watched == watchedHandle_ && event->type() == QEvent::Expose))
        followWindow();
    return QWidget::eventFilter(watched, event);
}

void VyrnCanvasView::followWindow() {
    if (!watchedWindow_) return;
    // A minimised window, or one the window system unmapped (another desktop), shows nothing:
    // the timer rests, and the first frame after it shows again is drawn whole.
    const bool resting = (watchedWindow_->windowState() & Qt::WindowMinimized) ||
                         (watchedHandle_ && watchedHandle_->handle() && !watchedHandle_->isExposed());
    const bool wasResting = driver_.isSuspended();
    driver_.setSuspended(resting);
    if (wasResting && !resting) {
        stale_ = true;
        update();
    }
}

}  // namespace umbrascope
