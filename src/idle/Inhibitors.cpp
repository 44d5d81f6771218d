#include "idle/Inhibitors.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

namespace umbrascope::idle {

namespace {

constexpr int kTimeoutMs = 500;

// An answer from a service that may not be there: false when it is absent or fails.
bool askBool(const char* service, const char* path, const char* interface, const char* method,
             const QVariantList& arguments = {}) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.interface() || !bus.interface()->isServiceRegistered(QString::fromLatin1(service))) return false;
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(path),
                                                       QString::fromLatin1(interface), QString::fromLatin1(method));
    call.setArguments(arguments);
    const QDBusReply<bool> reply = bus.call(call, QDBus::Block, kTimeoutMs);
    return reply.isValid() && reply.value();
}

}  // namespace

ScreenSaverService::ScreenSaverService(QObject* parent) : QObject(parent) {
    watcher_.setConnection(QDBusConnection::sessionBus());
    watcher_.setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(&watcher_, &QDBusServiceWatcher::serviceUnregistered, this, &ScreenSaverService::dropSender);
}

bool ScreenSaverService::claim() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    // No queueing: when the desktop starts its own later, ours simply is not the one asked.
    if (!bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver"))) return false;
    for (const char* path : {"/org/freedesktop/ScreenSaver", "/ScreenSaver"}) {
        bus.registerObject(QString::fromLatin1(path), this, QDBusConnection::ExportAllSlots);
    }
    return true;
}

uint ScreenSaverService::Inhibit(const QString& application, const QString& /*reason*/) {
    const QString sender = calledFromDBus() ? message().service() : QString();
    const uint cookie = next_++;
    cookies_[cookie] = {sender, application};
    if (!sender.isEmpty()) watcher_.addWatchedService(sender);
    return cookie;
}

void ScreenSaverService::UnInhibit(uint cookie) { cookies_.erase(cookie); }

bool ScreenSaverService::GetActive() { return false; }

uint ScreenSaverService::GetActiveTime() { return 0; }

void ScreenSaverService::SimulateUserActivity() {}

void ScreenSaverService::dropSender(const QString& sender) {
    // A player that quits or crashes without UnInhibit must not hold the saver off for ever.
    for (auto it = cookies_.begin(); it != cookies_.end();) {
        if (it->second.sender == sender) it = cookies_.erase(it);
        else ++it;
    }
    watcher_.removeWatchedService(sender);
}

bool sessionInhibited(const ScreenSaverService* own) {
    if (own && own->isInhibited()) return true;
    // GNOME, MATE and Cinnamon keep inhibitors in the session manager; 8 is "idle".
    if (askBool("org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager", "IsInhibited",
                {QVariant::fromValue(8u)}))
        return true;
    // KDE and Xfce answer for the ScreenSaver inhibits they hold through the power manager.
    return askBool("org.freedesktop.PowerManagement", "/org/freedesktop/PowerManagement/Inhibit",
                   "org.freedesktop.PowerManagement.Inhibit", "HasInhibit");
}

}  // namespace umbrascope::idle
