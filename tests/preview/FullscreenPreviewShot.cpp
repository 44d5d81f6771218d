// Opens the fullscreen preview with the name badge and the clock on, lets it run for a
// moment, and saves what the screen shows: fullscreen_preview_shot OUT.png [SECONDS]
#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <cstdio>

#include "preview/FullscreenPreviewWindow.h"
#include "preview/FullscreenPreviewWindowController.h"
#include "settings/VyrnSettingsStore.h"

using namespace umbrascope;

using umbrascope::preview::FullscreenPreviewWindowController;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT.png [SECONDS]\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const double seconds = argc > 2 ? std::atof(argv[2]) : 3.0;
    VyrnSettingsStore::shared().update([](VyrnSettings& s) {
        s.showName = true;
        s.showClock = true;
    });
    FullscreenPreviewWindowController::show();
    QTimer::singleShot(static_cast<int>(seconds * 1000), [&] {
        const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
        const bool ok = shot.save(out);
        std::printf("%s %s\n", ok ? "saved" : "could not save", qPrintable(out));
        app.exit(ok ? 0 : 1);
    });
    return app.exec();
}
