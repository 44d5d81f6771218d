#pragma once

#include <QWidget>

#include "preview/VyrnCanvasView.h"
#include "settings/VyrnSettingsStore.h"

namespace umbrascope::preview {
class LivePreviewController;
}

namespace umbrascope::preview {
}

namespace umbrascope::preview {
}

namespace umbrascope {

// An embedded preview: a canvas that follows the settings store and, when connected, the
// live preview controller's pause state and commands.
class VyrnPreviewCanvas : public QWidget {
    Q_OBJECT

public:
    explicit VyrnPreviewCanvas(bool connectToController, QWidget* parent = nullptr,
                               VyrnSettingsStore* store = nullptr, preview::LivePreviewController* controller = nullptr);
    ~VyrnPreviewCanvas() override;

    VyrnCanvasView& canvas() { return *canvas_; }

private:
    // Hands the store's settings (and the controller's pause state) to the canvas.
    void followSettings();

    VyrnSettingsStore& store_;
    preview::LivePreviewController* controller_;
    VyrnCanvasView* canvas_;
    VyrnSettingsStore::ObserverId observer_ = 0;
};

}  // namespace umbrascope
