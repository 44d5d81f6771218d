/*
 * Finds out whether the desktop prefers light or dark and follows later changes. start() asks the
 * settings portal over D-Bus first, then the gsettings tool, and settles on dark if neither
 * answers. The source that answered is also the one watched, through a D-Bus signal or a running
 * monitor process. Results from both go through set(), which emits only when the scheme differs
 * from the last one.
 */
#include "ui/ColorSchemeWatcher.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QStandardPaths>

namespace umbrascope::ui {

namespace {

constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kColorScheme = "color-scheme";

// Read answers a variant holding the value, older portals a variant holding a variant.
QVariant unwrap(QVariant v) {
    // Loops so that any depth of nesting is handled; it stops at the first value that is not a
    // QDBusVariant.
    while (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    return v;
}

}  // namespace

ColorSchemeWatcher::ColorSchemeWatcher(QObject* parent) : QObject(parent) {}

ColorSchemeWatcher::~ColorSchemeWatcher() {
    // monitor_ exists only if gsettings was the source. That process does not end by itself, so it
    // is killed and given up to a second to exit.
    if (monitor_) {
        monitor_->kill();
        monitor_->waitForFinished(1000);
    }
}

theme::Scheme ColorSchemeWatcher::fromPortalValue(uint value) {
    // Only 2 means light; 0, 1 and any other number give dark.
    return value == 2 ? theme::Scheme::light : theme::Scheme::dark;
}

std::optional<theme::Scheme> ColorSchemeWatcher::fromGSettingsText(const QString& text) {
    // gsettings prints strings in quotes, so "'prefer-light'" and a line end become prefer-light.
    // Unknown text gives no value, which lets the caller keep what it has or fall back.
    const QString t = text.trimmed().remove(QLatin1Char('\''));
    if (t == QLatin1String("prefer-light")) return theme::Scheme::light;
    if (t == QLatin1String("prefer-dark") || t == QLatin1String("default")) return theme::Scheme::dark;
    return std::nullopt;
}

void ColorSchemeWatcher::start() {
    if (const auto value = readPortal()) {
        // The slot is looked up by its text at run time, so renaming it or changing its parameters
        // still compiles but breaks the delivery.
        QDBusConnection::sessionBus().connect(QString::fromLatin1(kPortalService), QString::fromLatin1(kPortalPath),
                                              QString::fromLatin1(kSettingsInterface), QStringLiteral("SettingChanged"),
                                              this, SLOT(portalSettingChanged(QString, QString, QDBusVariant)));
        set(fromPortalValue(*value));
        return;
    }
    if (const auto scheme = readGSettings()) {
        watchGSettings();
        set(*scheme);
        return;
    }
    set(theme::Scheme::dark);
}

std::optional<uint> ColorSchemeWatcher::readPortal() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kPortalService), QString::fromLatin1(kPortalPath),
                                                      QString::fromLatin1(kSettingsInterface), QStringLiteral("Read"));
    call << QString::fromLatin1(kAppearance) << QString::fromLatin1(kColorScheme);
    // A portal starts on demand; a short wait keeps a missing one from stalling the launch.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 1500);
    // Errors and timeouts arrive as another message type and count as no answer, so start() goes
    // on to gsettings.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    bool ok = false;
    const uint value = unwrap(reply.arguments().constFirst()).toUInt(&ok);
    return ok ? std::optional<uint>(value) : std::nullopt;
}

void ColorSchemeWatcher::portalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
    // SettingChanged reports other settings too, so both group and key have to match.
    if (group != QLatin1String(kAppearance) || key != QLatin1String(kColorScheme)) return;
    bool ok = false;
    const uint v = unwrap(value.variant()).toUInt(&ok);
    if (ok) set(fromPortalValue(v));
}

std::optional<theme::Scheme> ColorSchemeWatcher::readGSettings() {
    const QString gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (gsettings.isEmpty()) return std::nullopt;
    QProcess get;
    get.start(gsettings, {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"), QString::fromLatin1(kColorScheme)});
    // waitForFinished also returns false if the program could not start, so each failure ends in
    // an empty result.
    if (!get.waitForFinished(1500) || get.exitStatus() != QProcess::NormalExit || get.exitCode() != 0) return std::nullopt;
    return fromGSettingsText(QString::fromUtf8(get.readAllStandardOutput()));
}

void ColorSchemeWatcher::watchGSettings() {
    monitor_ = std::make_unique<QProcess>();
    connect(monitor_.get(), &QProcess::readyReadStandardOutput, this, [this] {
        // One signal may bring several lines or only part of one; an incomplete line stays
        // buffered until the rest arrives.
        while (monitor_->canReadLine()) {
            // "color-scheme: 'prefer-dark'"
            const QString line = QString::fromUtf8(monitor_->readLine());
            // Without a colon the index is -1, and mid(0) then parses the whole line.
            const auto colon = line.indexOf(QLatin1Char(':'));
            if (const auto scheme = fromGSettingsText(line.mid(colon + 1))) set(*scheme);
        }
    });
    monitor_->start(QStandardPaths::findExecutable(QStringLiteral("gsettings")),
                    {QStringLiteral("monitor"), QStringLiteral("org.gnome.desktop.interface"), QString::fromLatin1(kColorScheme)});
}

void ColorSchemeWatcher::set(theme::Scheme scheme) {
    // The new scheme is stored before the signal, so a slot that asks the watcher sees the current
    // value.
    const bool changed = scheme != scheme_;
    scheme_ = scheme;
    if (changed) emit schemeChanged(scheme);
}

}  // namespace umbrascope::ui
