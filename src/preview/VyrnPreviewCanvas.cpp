/*
 * Wraps one canvas that fills the widget and keeps it in step with its sources. Store
 * notifications and pause changes both end in followSettings, which pushes the current state down.
 */
#include "preview/VyrnPreviewCanvas.h"

#include <QVBoxLayout>

#include "preview/LivePreviewController.h"

using umbrascope::engine::PlaybackStore;
using umbrascope::preview::LivePreviewController;

namespace umbrascope {

// A passed controller is ignored unless connectToController is set. The store is kept by reference
// and must outlive this widget.
VyrnPreviewCanvas::VyrnPreviewCanvas(bool connectToController, QWidget* parent, VyrnSettingsStore* store,
                                     LivePreviewController* controller)
    : QWidget(parent),
      store_(store ? *store : VyrnSettingsStore::shared()),
      controller_(connectToController ? (controller ? controller : &LivePreviewController::shared()) : nullptr) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    canvas_ = new VyrnCanvasView(store_.settings(), true, this, {.playback = PlaybackStore::user()});
    canvas_->setObjectName(QStringLiteral("previewCanvas"));
    layout->addWidget(canvas_);
    if (controller_) {
        controller_->registerView(canvas_);
        connect(controller_, &LivePreviewController::isPausedChanged, this, &VyrnPreviewCanvas::followSettings);
    }
    observer_ = store_.addObserver([this] { followSettings(); });
}

// The observer captures this, so it must not stay registered beyond the widget's life.
VyrnPreviewCanvas::~VyrnPreviewCanvas() { store_.removeObserver(observer_); }

void VyrnPreviewCanvas::followSettings() {
    canvas_->setSettings(store_.settings());
    // Without a controller the engine's own pause flag is left alone.
    if (controller_) canvas_->engine().isPaused = controller_->isPaused();
}

}  // namespace umbrascope
