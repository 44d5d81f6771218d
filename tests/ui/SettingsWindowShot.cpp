// Shows the settings window on one section, filling the screen, for screenshots of the panes:
//   settings_window_shot <screensaver|collection|advanced|about> [light] [search text]
// The caller runs it with a temporary HOME and grabs the screen.
#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include "settings/EnumTraits.h"
#include "ui/CollectionPane.h"
#include "ui/FocusRing.h"
#include "ui/SettingsView.h"
#include "ui/SettingsWindow.h"
#include "ui/SettingsWindowController.h"
#include "ui/Theme.h"
#include "umbrascope/Version.h"

using namespace umbrascope;

using umbrascope::ui::CollectionPane;
using umbrascope::ui::SettingsTab;
using umbrascope::ui::SettingsWindowController;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The size is passed along, so the version text need not be null-terminated.
    QApplication::setApplicationVersion(QString::fromUtf8(kVersion.data(), static_cast<qsizetype>(kVersion.size())));
    app.setProperty("buildNumber", QString::fromUtf8(kBuildNumber.data(), static_cast<qsizetype>(kBuildNumber.size())));
    QStringList args = QApplication::arguments().mid(1);
    // Removes every "light" before positions are read, so "light collection fri" and "collection
    // fri light" mean the same. A search text that is exactly "light" therefore cannot be given.
    const bool light = args.removeAll(QStringLiteral("light")) > 0;
    ui::theme::apply(app, light ? ui::theme::Scheme::light : ui::theme::Scheme::dark);
    ui::FocusRing::install();
    // No argument means the screensaver section; an unknown name yields no value and ends the
    // program with status 2 before any window appears.
    const auto tab = args.isEmpty() ? std::optional<SettingsTab>(SettingsTab::screensaver)
                                    : fromRaw<SettingsTab>(args.first().toStdString());
    if (!tab) return 2;
    SettingsWindowController::show(*tab);
    auto* window = SettingsWindowController::shared();
    window->setGeometry(QGuiApplication::primaryScreen()->geometry());
    if (args.size() > 1) {
        // The cast gives null for other sections, so a search text given with them is ignored.
        if (auto* pane = qobject_cast<CollectionPane*>(window->view()->detail()->pane())) {
            pane->setSearchText(args.at(1));
            // Focus goes to the field after the text is set, so the shot shows it focused.
            if (auto* field = pane->findChild<QLineEdit*>(QStringLiteral("searchField"))) field->setFocus();
        }
    }
    return QApplication::exec();
}
