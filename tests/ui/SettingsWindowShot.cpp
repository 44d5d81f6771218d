// Shows the settings window on one section, filling the screen, for screenshots of the panes:
//   settings_window_shot <screensaver|collection|advanced|about> [search text]
// The caller runs it with a temporary HOME and grabs the screen.
#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include "settings/EnumTraits.h"
#include "ui/CollectionPane.h"
#include "ui/SettingsView.h"
#include "ui/SettingsWindow.h"
#include "ui/SettingsWindowController.h"
#include "ui/Theme.h"

using namespace umbrascope;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    theme::apply(app);
    const auto tab = argc > 1 ? fromRaw<SettingsTab>(argv[1]) : std::optional<SettingsTab>(SettingsTab::screensaver);
    if (!tab) return 2;
    SettingsWindowController::show(*tab);
    auto* window = SettingsWindowController::shared();
    window->setGeometry(QGuiApplication::primaryScreen()->geometry());
    if (argc > 2) {
        if (auto* pane = qobject_cast<CollectionPane*>(window->view()->detail()->pane())) {
            pane->setSearchText(QString::fromLocal8Bit(argv[2]));
            QTimer::singleShot(300, pane, [pane] { pane->verticalScrollBar()->setValue(pane->verticalScrollBar()->maximum()); });
        }
    }
    return QApplication::exec();
}
