/*
 * Links the registered canvases to one shared state: the current item and the pause flag. Commands
 * fan out from here to the engine of each canvas still alive, and item changes come back from the
 * engines through a queued callback. Canvases are held by guarded pointers, so they may be
 * destroyed without unregistering.
 */
#include "preview/LivePreviewController.h"

#include <algorithm>

namespace umbrascope::preview {

LivePreviewController& LivePreviewController::shared() {
    // Allocated once and not deleted, so its destructor does not run during static destruction at
    // exit.
    static LivePreviewController* controller = new LivePreviewController();
    return *controller;
}

void LivePreviewController::registerView(VyrnCanvasView* view) {
    // Entries of destroyed canvases are dropped at the next registration; until then the loops
    // below skip them as null.
    const auto dead = std::remove_if(views_.begin(), views_.end(), [](const auto& v) { return v.isNull(); });
    if (dead != views_.end()) {
        views_.erase(dead, views_.end());
        emit viewsChanged();
    }
    if (!view) return;
    // Registering the same canvas twice keeps one entry, but the steps below still run again for
    // it.
    if (std::none_of(views_.begin(), views_.end(), [view](const auto& v) { return v.data() == view; })) {
        views_.emplace_back(view);
        emit viewsChanged();
    }
    VyrnFourierEngine& engine = view->engine();
    // A new canvas takes over the shared pause state, so one opened while paused starts paused.
    engine.isPaused = isPaused_;
    QPointer<LivePreviewController> self(this);
    engine.onActiveItemChange = [self](const VyrnItem& item) {
        // Never synchronously: the engine is in the middle of its step.
        if (!self) return;
        // The item is captured by value because the call runs later from the event loop.
        QMetaObject::invokeMethod(
            self.data(), [self, item] { if (self) self->setCurrentItem(item); }, Qt::QueuedConnection);
    };
    if (auto item = engine.displayedItem()) setCurrentItem(item);
}

void LivePreviewController::setCurrentItem(const std::optional<VyrnItem>& item) {
    // Going from no item to A or from A to B notifies; A to an equal A, or none to none, does not.
    // The has_value() comparison comes first, so currentItem_ is dereferenced only when both sides
    // hold an item.
    const bool notify = currentItem_.has_value() != item.has_value() || (item && !(*item == *currentItem_));
    currentItem_ = item;
    if (notify) emit currentItemChanged();
}

void LivePreviewController::setPaused(bool paused) {
    // Setting the same value again returns early, so isPausedChanged() marks real changes.
    if (paused == isPaused_) return;
    isPaused_ = paused;
    emit isPausedChanged();
}

template <class F>
void LivePreviewController::forEachLiveEngine(F&& f) {
    // A copy: a command may destroy or register canvases indirectly.
    const auto views = views_;
    for (const auto& v : views)
        if (v) f(v->engine());
}

VyrnFourierEngine* LivePreviewController::liveEngine() const {
    for (const auto& v : views_)
        if (v) return &v->engine();
    return nullptr;
}

VyrnFourierEngine* LivePreviewController::onScreenEngine() const {
    // A canvas whose pane was just left is hidden until it is deleted: it is not on screen.
    for (const auto& v : views_)
        if (v && v->isVisible()) return &v->engine();
    return nullptr;
}

void LivePreviewController::jumpTo(int index) {
    forEachLiveEngine([index](VyrnFourierEngine& e) { e.jumpTo(index); });
}

void LivePreviewController::togglePause() {
    setPaused(!isPaused_);
    // setPaused() changes just the shared flag and emits; the engines get the value here.
    forEachLiveEngine([this](VyrnFourierEngine& e) { e.isPaused = isPaused_; });
}

void LivePreviewController::showNext() {
    forEachLiveEngine([](VyrnFourierEngine& e) {
        // This return leaves the lambda, not showNext(), so the remaining engines still advance.
        // Each engine works out the next index from its own position.
        if (e.dataset().count <= 0) return;
        e.jumpTo(e.computeNextIndex(e.currentIndex()));
    });
}

void LivePreviewController::showPrevious() {
    forEachLiveEngine([](VyrnFourierEngine& e) {
        if (e.dataset().count <= 0) return;
        e.jumpTo(e.computePrevIndex(e.currentIndex()));
    });
}

}  // namespace umbrascope::preview
