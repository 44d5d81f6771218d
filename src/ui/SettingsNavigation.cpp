/*
 * Holds the settings window's selected section in one shared object that signals changes, and
 * composes the version text from the application's properties.
 */
#include "ui/SettingsNavigation.h"

#include <QCoreApplication>
#include <QVariant>

namespace umbrascope::ui {

std::string_view iconName(SettingsTab tab) {
    switch (tab) {
        case SettingsTab::screensaver: return "screensaver";
        case SettingsTab::collection: return "square.grid.3x3";
        case SettingsTab::advanced: return "slider.horizontal.3";
        case SettingsTab::about: return "info.circle";
    }
    // Reached only by a value outside the enum; the switch has no default.
    return {};
}

SettingsNavigation& SettingsNavigation::shared() {
    // Allocated once and never deleted, so it stays valid for windows closing during shutdown.
    static SettingsNavigation* navigation = new SettingsNavigation();
    return *navigation;
}

void SettingsNavigation::setSelectedTab(std::optional<SettingsTab> tab) {
    if (tab == selectedTab_) return;
    selectedTab_ = tab;
    emit selectedTabChanged();
}

QString AppVersion::compose(const QVariant& shortVersion, const QVariant& build) {
    // Only a non-empty QString is accepted: "2.0" with the integer 7 gives "2.0 (3)", because the
    // number isn't text.
    const auto text = [](const QVariant& v, const char* fallback) {
        return v.typeId() == QMetaType::QString && !v.toString().isEmpty() ? v.toString()
                                                                           : QString::fromLatin1(fallback);
    };
    return text(shortVersion, "1.1.0") + QStringLiteral(" (") + text(build, "3") + QStringLiteral(")");
}

QString AppVersion::versionString() {
    QVariant shortVersion;
    QVariant build;
    if (auto* app = QCoreApplication::instance()) {
        if (!QCoreApplication::applicationVersion().isEmpty()) shortVersion = QCoreApplication::applicationVersion();
        build = app->property("buildNumber");
    }
    return compose(shortVersion, build);
}

const QString& AppVersion::displayString() {
    // Fixed at the first call, so the application's version and build number must be set before
    // then.
    static const QString text = QStringLiteral("v") + versionString();
    return text;
}

}  // namespace umbrascope::ui
