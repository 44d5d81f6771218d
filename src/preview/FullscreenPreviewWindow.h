#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "preview/ScreenSaverInhibitor.h"
#include "preview/VyrnCanvasView.h"

namespace umbrascope {
class VyrnSettingsStore;
}

namespace umbrascope::preview {

// The fullscreen preview: one borderless black window over the primary screen with a canvas
// and a keyboard remote. Its canvas is independent of the settings window's previews.
// FullscreenPreviewWindowController opens it; closing it deletes it.
class FullscreenPreviewWindow : public QWidget {
    Q_OBJECT

public:
    explicit FullscreenPreviewWindow(VyrnSettingsStore& store);

    VyrnCanvasView* canvasView() const { return canvas_; }

    // How long the pointer may rest before it is hidden.
    static constexpr int kPointerIdleMs = 2000;
    bool isPointerHidden() const { return pointerHidden_; }

    // Holds off the desktop's own screen saver while the preview is open.
    void inhibitScreenSaver();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void step(bool forward);
    void showPointer();
    void hidePointer();

    VyrnSettingsStore& store_;
    QPointer<VyrnCanvasView> canvas_;
    ScreenSaverInhibitor inhibitor_;
    QTimer pointerIdle_;
    bool pointerHidden_ = false;
};

}  // namespace umbrascope::preview
