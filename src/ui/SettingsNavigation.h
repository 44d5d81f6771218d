#pragma once

#include <QObject>
#include <optional>
#include <string_view>

#include "settings/EnumTraits.h"

namespace umbrascope::ui {

// The four sections of the settings window, in sidebar order.
enum class SettingsTab { screensaver, collection, advanced, about };

}  // namespace umbrascope::ui

template <>
struct umbrascope::EnumTraits<umbrascope::ui::SettingsTab> {
    using SettingsTab = umbrascope::ui::SettingsTab;
    static constexpr std::array<EnumCase<SettingsTab>, 4> cases{{
        {SettingsTab::screensaver, "screensaver", "Screensaver"},
        {SettingsTab::collection, "collection", "Collection"},
        {SettingsTab::advanced, "advanced", "Advanced"},
        {SettingsTab::about, "about", "About"},
    }};
};

namespace umbrascope::ui {

// The symbol drawn beside the section's title in the sidebar.
std::string_view iconName(SettingsTab tab);

// The selected section of the settings window. Outlives every window, so a reopened window
// shows the section selected last.
class SettingsNavigation : public QObject {
    Q_OBJECT

public:
    static SettingsNavigation& shared();

    const std::optional<SettingsTab>& selectedTab() const { return selectedTab_; }
    // Notifies only when the value differs.
    void setSelectedTab(std::optional<SettingsTab> tab);

signals:
    void selectedTabChanged();

private:
    std::optional<SettingsTab> selectedTab_ = SettingsTab::screensaver;
};

// "v1.1.0 (3)": the application's version and build, with those fallbacks when either is
// missing or not text.
struct AppVersion {
    // From QCoreApplication's applicationVersion and its "buildNumber" property; computed once.
    static const QString& displayString();
    // "1.1.0 (3)" from the same sources, without the leading "v".
    static QString versionString();
    static QString compose(const QVariant& shortVersion, const QVariant& build);
};

}  // namespace umbrascope::ui
