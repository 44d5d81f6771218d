#include "preview/FullscreenPreviewWindowController.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

#include "settings/VyrnSettingsStore.h"

namespace umbrascope {

namespace {

QPointer<FullscreenPreviewWindowController>& openPreview() {
    static QPointer<FullscreenPreviewWindowController> open;
    return open;
}

QRect screenRect() {
    if (const QScreen* primary = QGuiApplication::primaryScreen()) return primary->geometry();
    const auto screens = QGuiApplication::screens();
    if (!screens.isEmpty()) return screens.first()->geometry();
    return {0, 0, 1440, 900};
}

}  // namespace

FullscreenPreviewWindowController* FullscreenPreviewWindowController::current() { return openPreview().data(); }

void FullscreenPreviewWindowController::show() {
    if (auto* open = current()) {
        open->raise();
        open->activateWindow();
        return;
    }
    auto* preview = new FullscreenPreviewWindowController(VyrnSettingsStore::shared());
    openPreview() = preview;
    preview->setGeometry(screenRect());
    preview->showFullScreen();
    preview->raise();
    preview->activateWindow();
    preview->inhibitor_.inhibit(QStringLiteral("Fullscreen preview"));
}

FullscreenPreviewWindowController::FullscreenPreviewWindowController(VyrnSettingsStore& store)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), store_(store) {
    setObjectName(QStringLiteral("fullscreenPreview"));
    setWindowTitle(QStringLiteral("Umbrascope Fullscreen Preview"));
    setAttribute(Qt::WA_DeleteOnClose);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    canvas_ = new VyrnCanvasView(store_.settings(), true, this, {.playback = PlaybackStore::user()});
    canvas_->setObjectName(QStringLiteral("fullscreenCanvas"));
    canvas_->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(canvas_);
}

void FullscreenPreviewWindowController::step(bool forward) {
    if (!canvas_) return;
    VyrnFourierEngine& engine = canvas_->engine();
    if (engine.dataset().count <= 0) return;
    const int target = forward ? engine.computeNextIndex(engine.currentIndex())
                               : engine.computePrevIndex(engine.currentIndex());
    engine.jumpTo(target);
}

void FullscreenPreviewWindowController::keyPressEvent(QKeyEvent* event) {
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
    const QString typed = event->text().toLower();
    if (typed.isEmpty() || !canvas_) return;
    if (typed == QLatin1String("p")) {
        canvas_->engine().isPaused = !canvas_->engine().isPaused;
    } else if (typed == QLatin1String("h")) {
        store_.update([](VyrnSettings& s) { s.showName = !s.showName; });
        canvas_->setSettings(store_.settings());
        canvas_->update();
    }
}

void FullscreenPreviewWindowController::closeEvent(QCloseEvent* event) {
    if (canvas_) canvas_->stopAnimating();
    inhibitor_.release();
    if (openPreview() == this) openPreview() = nullptr;
    QWidget::closeEvent(event);
}

}  // namespace umbrascope
