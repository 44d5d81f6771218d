#pragma once

#include <QRasterWindow>
#include <QTimer>
#include <memory>

#include "preview/VyrnCanvasView.h"
#include "settings/VyrnSettings.h"

namespace umbrascope {

// The saver's drawing surface: a raster window painted from a canvas view, which owns the
// engine and draws the frame with its badge and clock exactly as the previews do.
class SaverWindow : public QRasterWindow {
    Q_OBJECT
public:
    explicit SaverWindow(const VyrnSettings& settings, QWindow* parent = nullptr);
    ~SaverWindow() override;

    // Settings from a broadcast; the engine eases over to them.
    void applySettings(const VyrnSettings& settings);
    const VyrnSettings& settings() const { return view_->settings(); }

    // Writes the playback position, as the engine does at its own save points.
    void savePosition();

    // Escape closes a window of our own; an embedded one never takes keys.
    bool closesOnEscape = false;

signals:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::unique_ptr<VyrnCanvasView> view_;
    QTimer timer_;
    int tickInCycle_ = 0;
    long long framesShown_ = 0;
    long long firstFrameNs_ = 0;  // wall clock, to compare with the starter's
};

}  // namespace umbrascope
