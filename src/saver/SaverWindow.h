#pragma once

#include <QBackingStore>
#include <QWindow>
#include <memory>

#include "preview/FrameDriver.h"
#include "settings/VyrnSettings.h"

namespace umbrascope::saver {

// The saver's drawing surface: a raster window whose backing store the frame driver draws
// into directly, tile by tile, and which hands only the changed tiles to the window system.
// There is no frame image beside the window's own buffer.
class SaverWindow : public QWindow {
    Q_OBJECT
public:
    explicit SaverWindow(const VyrnSettings& settings, QWindow* parent = nullptr);
    ~SaverWindow() override;

    // Settings from a broadcast; the engine eases over to them.
    void applySettings(const VyrnSettings& settings);
    const VyrnSettings& settings() const { return driver_.settings(); }

    // Writes the playback position, as the engine does at its own save points.
    void savePosition();

    // Escape closes a window of our own; an embedded one never takes keys.
    bool closesOnEscape = false;

signals:
    void closeRequested();
    // The first frame has gone to the screen.
    void firstFrameShown();

protected:
    bool event(QEvent* event) override;
    void exposeEvent(QExposeEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Draws what changed and shows it; `whole` shows the whole window even where nothing changed.
    void renderNow(bool whole);

    preview::FrameDriver driver_;
    QBackingStore store_;
    long long framesShown_ = 0;
    const uchar* prefaulted_ = nullptr;  // the frame buffer last mapped in whole
    long long firstFrameNs_ = 0;  // wall clock, to compare with the starter's
};

}  // namespace umbrascope::saver
