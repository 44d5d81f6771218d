#pragma once

namespace umbrascope::preview {

class FullscreenPreviewWindow;

// The way to the fullscreen preview, of which at most one is open. Not a widget; the window
// is FullscreenPreviewWindow.
class FullscreenPreviewWindowController {
public:
    FullscreenPreviewWindowController() = delete;

    // Opens the preview, or brings the open one to the front.
    static void show();
    // The open preview, if any.
    static FullscreenPreviewWindow* current();
};

}  // namespace umbrascope::preview
