/*
 * Builds a black window filled by one canvas and turns key presses into commands on that canvas's
 * engine. Keys go to the window, while mouse moves over the canvas come in through an event filter
 * and drive the timer that hides the pointer. Closing stops the animation, the screen saver hold
 * and the timer at once, ahead of the window's deletion.
 */
#include "preview/FullscreenPreviewWindow.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "settings/VyrnSettingsStore.h"

using umbrascope::engine::PlaybackStore;

namespace umbrascope::preview {

FullscreenPreviewWindow::FullscreenPreviewWindow(VyrnSettingsStore& store)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), store_(store) {
    setObjectName(QStringLiteral("fullscreenPreview"));
    setWindowTitle(QStringLiteral("Umbrascope Fullscreen Preview"));
    setAttribute(Qt::WA_DeleteOnClose);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    canvas_ = new VyrnCanvasView(store_.settings(), true, this, {.playback = PlaybackStore::user()});
    canvas_->setObjectName(QStringLiteral("fullscreenCanvas"));
    // The canvas takes no focus, so key presses reach keyPressEvent() on the window.
    canvas_->setFocusPolicy(Qt::NoFocus);
    canvas_->setMouseTracking(true);
    // Mouse moves over the canvas are delivered to the canvas, which covers the whole window; the
    // filter lets the window see them too.
    canvas_->installEventFilter(this);
    layout->addWidget(canvas_);

    // The pointer goes once it has rested a while and comes back when it moves.
    pointerIdle_.setSingleShot(true);
    pointerIdle_.setInterval(kPointerIdleMs);
    connect(&pointerIdle_, &QTimer::timeout, this, &FullscreenPreviewWindow::hidePointer);
    // Started here as well as in showPointer(), so a pointer that never moves is still hidden
    // after the 2000 ms.
    pointerIdle_.start();
}

void FullscreenPreviewWindow::inhibitScreenSaver() { inhibitor_.inhibit(QStringLiteral("Fullscreen preview")); }

void FullscreenPreviewWindow::showPointer() {
    if (pointerHidden_) {
        unsetCursor();
        pointerHidden_ = false;
    }
    // Restarting a running single-shot timer begins its interval again, so the pointer hides 2000
    // ms after the last move, not the first.
    pointerIdle_.start();
}

void FullscreenPreviewWindow::hidePointer() {
    setCursor(Qt::BlankCursor);
    pointerHidden_ = true;
}

bool FullscreenPreviewWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseMove) showPointer();
    // The move is watched, not consumed: the base class's result lets the canvas handle it as
    // usual.
    return QWidget::eventFilter(watched, event);
}

void FullscreenPreviewWindow::step(bool forward) {
    if (!canvas_) return;
    VyrnFourierEngine& engine = canvas_->engine();
    // An empty dataset has no index to jump to.
    if (engine.dataset().count <= 0) return;
    const int target = forward ? engine.computeNextIndex(engine.currentIndex())
                               : engine.computePrevIndex(engine.currentIndex());
    engine.jumpTo(target);
}

void FullscreenPreviewWindow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Space:
        case Qt::Key_Right:
            step(true);
            return;
        case Qt::Key_Left:
            step(false);
            return;
        case Qt::Key_Escape:
            close();
            return;
        default:
            break;
    }
    // Letters are matched on the lowercased text, so P and p do the same; keys that produce no
    // text end here.
    const QString typed = event->text().toLower();
    if (typed.isEmpty() || !canvas_) return;
    if (typed == QLatin1String("p")) {
        canvas_->engine().isPaused = !canvas_->engine().isPaused;
    } else if (typed == QLatin1String("h")) {
        store_.update([](VyrnSettings& s) { s.showName = !s.showName; });
        // The canvas was given its settings at construction, so the changed store is handed to it
        // again before the repaint.
        canvas_->setSettings(store_.settings());
        canvas_->update();
    }
}

void FullscreenPreviewWindow::closeEvent(QCloseEvent* event) {
    // WA_DeleteOnClose deletes the window later, from the event loop, so the running parts are
    // stopped now.
    if (canvas_) canvas_->stopAnimating();
    inhibitor_.release();
    pointerIdle_.stop();
    QWidget::closeEvent(event);
}

}  // namespace umbrascope::preview
