/*
 * Keeps at most one preview window by remembering the last one opened in a guarded pointer.
 * Showing again raises that window while it is visible; otherwise a new one is created, placed on
 * a screen and shown.
 */
#include "preview/FullscreenPreviewWindowController.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include "preview/FullscreenPreviewWindow.h"
#include "settings/VyrnSettingsStore.h"

namespace umbrascope::preview {

namespace {

// The QPointer turns null by itself when the window is deleted, so no one has to reset it.
QPointer<FullscreenPreviewWindow>& openPreview() {
    static QPointer<FullscreenPreviewWindow> open;
    return open;
}

QRect screenRect() {
    if (const QScreen* primary = QGuiApplication::primaryScreen()) return primary->geometry();
    const auto screens = QGuiApplication::screens();
    if (!screens.isEmpty()) return screens.first()->geometry();
    // Used when Qt reports no screens, so the window still gets a size that is not empty.
    return {0, 0, 1440, 900};
}

}  // namespace

FullscreenPreviewWindow* FullscreenPreviewWindowController::current() {
    // A closed window is gone once its deletion runs; until then it no longer counts.
    FullscreenPreviewWindow* open = openPreview().data();
    return open && open->isVisible() ? open : nullptr;
}

void FullscreenPreviewWindowController::show() {
    if (auto* open = current()) {
        open->raise();
        open->activateWindow();
        return;
    }
    // The window has no parent and deletes itself on close, so nothing here frees it.
    auto* preview = new FullscreenPreviewWindow(VyrnSettingsStore::shared());
    openPreview() = preview;
    // The geometry is set first so that going full screen happens on the chosen screen.
    preview->setGeometry(screenRect());
    preview->showFullScreen();
    preview->raise();
    preview->activateWindow();
    preview->inhibitScreenSaver();
}

}  // namespace umbrascope::preview
