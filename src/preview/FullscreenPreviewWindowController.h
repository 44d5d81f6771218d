#pragma once

#include <QPointer>
#include <QWidget>

#include "preview/ScreenSaverInhibitor.h"
#include "preview/VyrnCanvasView.h"

namespace umbrascope {

class VyrnSettingsStore;

// The fullscreen preview: one borderless black window over the primary screen with a canvas
// and a keyboard remote. Its canvas is independent of the settings window's previews.
class FullscreenPreviewWindowController : public QWidget {
    Q_OBJECT

public:
    // Opens the preview, or brings the open one to the front.
    static void show();
    // The open preview, if any.
    static FullscreenPreviewWindowController* current();

    VyrnCanvasView* canvasView() const { return canvas_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    explicit FullscreenPreviewWindowController(VyrnSettingsStore& store);
    void step(bool forward);

    VyrnSettingsStore& store_;
    QPointer<VyrnCanvasView> canvas_;
    ScreenSaverInhibitor inhibitor_;
};

}  // namespace umbrascope
