/*
 * Hosts the settings view in a top-level window and remembers its frame in the preferences store.
 * The constructor restores the frame or centres a default size; later moves and resizes restart a
 * short timer that saves it, and closing saves at once. The view follows the shared
 * SettingsNavigation, so the selected section outlasts the window.
 */
#include "ui/SettingsWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <span>
#include <string>

#include "platform/PreferenceStore.h"
#include "ui/SettingsView.h"
#include "ui/Updater.h"

namespace umbrascope::ui {

namespace {

std::string frameKey() { return std::string("WindowFrame ") + SettingsWindow::kFrameAutosaveName; }

}  // namespace

SettingsWindow::SettingsWindow(ui::Updater* updater) : QMainWindow(nullptr) {
    setObjectName(QStringLiteral("settingsWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Umbrascope"));
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    view_ = new SettingsView(SettingsNavigation::shared(), updater, this);
    setCentralWidget(view_);
    if (!restoreFrame()) {
        resize(840, 620);
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect available = screen->availableGeometry();
            // Subtracts half of the size set above, so the two must agree. On an available area of
            // 1920 by 1080 at the origin, the centre (959, 539) gives a top left of (539, 229).
            move(available.center() - QPoint(840 / 2, 620 / 2));
        }
    }
    saveFrameSoon_.setSingleShot(true);
    saveFrameSoon_.setInterval(400);
    connect(&saveFrameSoon_, &QTimer::timeout, this, &SettingsWindow::saveFrame);
}

void SettingsWindow::showWindow() {
    // A plain show() would leave a minimized window minimized.
    if (isMinimized()) showNormal();
    QMainWindow::show();
    raise();
    activateWindow();
}

void SettingsWindow::closeEvent(QCloseEvent* event) {
    // The window is deleted after closing and its timer with it, so a pending save has to happen
    // now.
    saveFrame();
    QMainWindow::closeEvent(event);
}

void SettingsWindow::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    // Each event restarts the 400 ms wait, so a drag ends in one write. Events before the window
    // is visible, such as those from restoring the frame, are not saved.
    if (isVisible()) saveFrameSoon_.start();
}

void SettingsWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (isVisible()) saveFrameSoon_.start();
}

void SettingsWindow::saveFrame() {
    auto store = platform::openPreferencesSuite(ui::kPreferencesSuite);
    if (!store) return;
    const QByteArray frame = saveGeometry();
    store->setData(frameKey(), std::span(reinterpret_cast<const std::uint8_t*>(frame.constData()),
                                         static_cast<std::size_t>(frame.size())));
    (void)store->synchronize();
}

// Returns false when the store, the data or its decoding fails, and the constructor then applies
// the default size and position.
bool SettingsWindow::restoreFrame() {
    const auto store = platform::openPreferencesSuite(ui::kPreferencesSuite);
    if (!store) return false;
    const auto frame = store->data(frameKey());
    if (!frame || frame->empty()) return false;
    if (!restoreGeometry(QByteArray(reinterpret_cast<const char*>(frame->data()), static_cast<qsizetype>(frame->size()))))
        return false;
    // A remembered frame never undercuts the minimum size.
    resize(std::max(width(), kMinimumWidth), std::max(height(), kMinimumHeight));
    return true;
}

}  // namespace umbrascope::ui
