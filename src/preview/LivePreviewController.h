#pragma once

#include <QObject>
#include <QPointer>
#include <optional>
#include <vector>

#include "preview/VyrnCanvasView.h"

namespace umbrascope::preview {

// Links the settings window's preview canvases to the controls: publishes the creature on
// screen and the pause state, and fans jump, next, previous and pause out to every canvas.
// Holds canvases weakly. Main thread only.
class LivePreviewController : public QObject {
    Q_OBJECT

public:
    static LivePreviewController& shared();

    LivePreviewController() = default;

    // Adds the canvas (once), makes it follow the pause state, and reports its creature.
    void registerView(VyrnCanvasView* view);

    const std::optional<VyrnItem>& currentItem() const { return currentItem_; }
    bool isPaused() const { return isPaused_; }
    void setPaused(bool paused);

    void jumpTo(int index);
    void togglePause();
    void showNext();
    void showPrevious();

    // The engine of the first registered canvas still alive, if any.
    VyrnFourierEngine* liveEngine() const;
    // The same among the canvases on screen.
    VyrnFourierEngine* onScreenEngine() const;

    // Registered canvases, dead ones included until the next registration prunes them.
    std::size_t registeredCount() const { return views_.size(); }

signals:
    void currentItemChanged();
    void isPausedChanged();
    void viewsChanged();

private:
    void setCurrentItem(const std::optional<VyrnItem>& item);
    template <class F>
    void forEachLiveEngine(F&& f);

    std::optional<VyrnItem> currentItem_;
    bool isPaused_ = false;
    std::vector<QPointer<VyrnCanvasView>> views_;
};

}  // namespace umbrascope::preview
