#include "ui/SettingsWindowController.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <span>
#include <string>

#include "app/UpdaterManager.h"
#include "platform/PreferenceStore.h"
#include "ui/SettingsView.h"

namespace umbrascope {

namespace {

QPointer<SettingsWindowController>& sharedWindow() {
    static QPointer<SettingsWindowController> window;
    return window;
}

std::function<void(QMainWindow&)>& menuInstaller() {
    static std::function<void(QMainWindow&)> installer;
    return installer;
}

std::string frameKey() { return std::string("WindowFrame ") + SettingsWindowController::frameAutosaveName; }

}  // namespace

SettingsWindowController* SettingsWindowController::shared() { return sharedWindow().data(); }

void SettingsWindowController::setMenuInstaller(std::function<void(QMainWindow&)> installer) {
    menuInstaller() = std::move(installer);
    if (auto* window = shared()) {
        window->setMenuBar(new QMenuBar(window));
        if (menuInstaller()) menuInstaller()(*window);
    }
}

void SettingsWindowController::show(std::optional<SettingsTab> tab) {
    // Before the window exists or comes forward, so an open window records the switch.
    if (tab) SettingsNavigation::shared().setSelectedTab(*tab);
    if (!shared()) sharedWindow() = new SettingsWindowController();
    shared()->showWindow();
}

SettingsWindowController::SettingsWindowController() : QMainWindow(nullptr) {
    setObjectName(QStringLiteral("settingsWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Umbrascope"));
    setMinimumSize(720, 540);
    view_ = new SettingsView(SettingsNavigation::shared(), UpdaterManager::shared(), this);
    setCentralWidget(view_);
    if (menuInstaller()) menuInstaller()(*this);
    if (!restoreFrame()) {
        resize(840, 620);
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect available = screen->availableGeometry();
            move(available.center() - QPoint(840 / 2, 620 / 2));
        }
    }
    saveFrameSoon_.setSingleShot(true);
    saveFrameSoon_.setInterval(400);
    connect(&saveFrameSoon_, &QTimer::timeout, this, &SettingsWindowController::saveFrame);
}

void SettingsWindowController::showWindow() {
    if (isMinimized()) showNormal();
    QMainWindow::show();
    raise();
    activateWindow();
}

void SettingsWindowController::closeEvent(QCloseEvent* event) {
    saveFrame();
    if (sharedWindow() == this) sharedWindow() = nullptr;
    QMainWindow::closeEvent(event);
}

void SettingsWindowController::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    if (isVisible()) saveFrameSoon_.start();
}

void SettingsWindowController::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (isVisible()) saveFrameSoon_.start();
}

void SettingsWindowController::saveFrame() {
    auto store = platform::openPreferencesSuite(UpdaterManager::preferencesSuite);
    if (!store) return;
    const QByteArray frame = saveGeometry();
    store->setData(frameKey(), std::span(reinterpret_cast<const std::uint8_t*>(frame.constData()),
                                         static_cast<std::size_t>(frame.size())));
    (void)store->synchronize();
}

bool SettingsWindowController::restoreFrame() {
    const auto store = platform::openPreferencesSuite(UpdaterManager::preferencesSuite);
    if (!store) return false;
    const auto frame = store->data(frameKey());
    if (!frame || frame->empty()) return false;
    if (!restoreGeometry(QByteArray(reinterpret_cast<const char*>(frame->data()), static_cast<qsizetype>(frame->size()))))
        return false;
    // A remembered frame never undercuts the minimum size.
    resize(std::max(width(), 720), std::max(height(), 540));
    return true;
}

}  // namespace umbrascope
