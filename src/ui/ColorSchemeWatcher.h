#pragma once

#include <QObject>
#include <QDBusVariant>
#include <QProcess>
#include <memory>
#include <optional>

#include "ui/Theme.h"

namespace umbrascope::ui {

// Follows the desktop's light or dark preference. First choice is the desktop portal's
// org.freedesktop.appearance color-scheme on the session bus, whose SettingChanged signal
// brings changes live; without a portal, GSettings' org.gnome.desktop.interface color-scheme,
// watched with `gsettings monitor`. Without either, or with no preference, the dark look.
class ColorSchemeWatcher : public QObject {
    Q_OBJECT

public:
    explicit ColorSchemeWatcher(QObject* parent = nullptr);
    ~ColorSchemeWatcher() override;

    // Reads the preference now and starts following it.
    void start();

    theme::Scheme scheme() const { return scheme_; }

    // The portal's color-scheme value: 1 prefers dark, 2 prefers light, 0 has no preference.
    static theme::Scheme fromPortalValue(uint value);
    // GSettings' color-scheme text ('prefer-dark', 'prefer-light', 'default').
    static std::optional<theme::Scheme> fromGSettingsText(const QString& text);

signals:
    void schemeChanged(theme::Scheme scheme);

private slots:
    void portalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    std::optional<uint> readPortal();
    std::optional<theme::Scheme> readGSettings();
    void watchGSettings();
    void set(theme::Scheme scheme);

    theme::Scheme scheme_ = theme::Scheme::dark;
    std::unique_ptr<QProcess> monitor_;
};

}  // namespace umbrascope::ui
