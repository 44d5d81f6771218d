#include "saver/SaverWindow.h"

#include <sys/mman.h>
#include <unistd.h>

#include <QExposeEvent>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QScreen>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <utility>

#include "settings/VyrnStatePersistence.h"

using umbrascope::engine::EngineOptions;
using umbrascope::engine::PlaybackStore;

namespace umbrascope::saver {

namespace {

// Maps in every page of a new frame buffer in one call: the first frame writes all of it, and
// page by page the faults cost more than drawing it (tens of milliseconds at 4K in a virtual
// machine). Where the system cannot, the pages come in as they are written.
void prefault(const QImage& image) {
#ifdef MADV_POPULATE_WRITE
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(image.constBits());
    const auto first = begin & ~(page - 1);
    madvise(reinterpret_cast<void*>(first), begin + static_cast<std::uintptr_t>(image.sizeInBytes()) - first,
            MADV_POPULATE_WRITE);
#else
    (void)image;
#endif
}

// The saver has no window of its own to say so in, and saves every second: one line is enough.
void logFailedSave(const Error& error) {
    static bool logged = false;
    if (std::exchange(logged, true)) return;
    std::fprintf(stderr, "umbrascope-saver: cannot save the playback position: %s\n", error.description.c_str());
}

}  // namespace

SaverWindow::SaverWindow(const VyrnSettings& settings, QWindow* parent)
    : QWindow(parent), driver_(settings, EngineOptions{.playback = PlaybackStore::user(&logFailedSave)}), store_(this) {
    setSurfaceType(QSurface::RasterSurface);
    // A long gap (the process was stopped, the machine slept) is clamped by the engine.
    connect(&driver_, &preview::FrameDriver::ticked, this, [this] { renderNow(false); });
    driver_.start();
}

SaverWindow::~SaverWindow() {
    // For measuring what a frame costs: how many frames reached the screen.
    if (const char* v = std::getenv("UMBRASCOPE_FRAME_COUNT"); v && *v && std::string_view(v) != "0")
        std::fprintf(stderr, "umbrascope-saver: frames shown: %lld, first frame at %lld ns\n", framesShown_,
                     firstFrameNs_);
}

void SaverWindow::applySettings(const VyrnSettings& settings) {
    if (settings == driver_.settings()) return;
    driver_.setSettings(settings);
    renderNow(false);
}

void SaverWindow::savePosition() {
    if (auto saved = VyrnStatePersistence::save(driver_.engine().playbackState()); !saved) logFailedSave(saved.error());
}

bool SaverWindow::event(QEvent* event) {
    if (event->type() == QEvent::UpdateRequest) {
        renderNow(true);
        return true;
    }
    return QWindow::event(event);
}

void SaverWindow::exposeEvent(QExposeEvent*) {
    // The first frame goes up as soon as the window can show it.
    if (isExposed()) renderNow(true);
}

void SaverWindow::resizeEvent(QResizeEvent* event) {
    store_.resize(event->size());
    if (isExposed()) renderNow(true);
}

void SaverWindow::renderNow(bool whole) {
    if (!isExposed() || size().isEmpty()) return;
    if (store_.size() != size()) store_.resize(size());
    const QRect all(QPoint(0, 0), size());
    store_.beginPaint(all);
    QRegion changed;
    if (QPaintDevice* device = store_.paintDevice(); device && device->devType() == QInternal::Image) {
        if (const auto* screen = this->screen()) driver_.setOverlayFont(QFont(), screen->logicalDotsPerInchY());
        auto& image = *static_cast<QImage*>(device);
        if (image.constBits() != prefaulted_) {
            prefaulted_ = image.constBits();
            prefault(image);
        }
        changed = driver_.update(image);
    }
    store_.endPaint();
    store_.flush(whole ? QRegion(all) : changed);
    if (framesShown_++ == 0) {
        firstFrameNs_ = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
        emit firstFrameShown();
    }
}

void SaverWindow::keyPressEvent(QKeyEvent* event) {
    if (closesOnEscape && event->key() == Qt::Key_Escape) emit closeRequested();
    else QWindow::keyPressEvent(event);
}

}  // namespace umbrascope::saver
