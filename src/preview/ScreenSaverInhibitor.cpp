/*
 * Holds at most one inhibition on the session bus. A granted request stores the cookie and the
 * object path that issued it, and release sends the cookie back to that path.
 */
#include "preview/ScreenSaverInhibitor.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

namespace umbrascope::preview {

namespace {

// Desktops export the interface at one of these two paths.
constexpr const char* kPaths[] = {"/org/freedesktop/ScreenSaver", "/ScreenSaver"};
// Calls block the calling thread; with two paths to try, inhibit can wait for about twice this.
constexpr int kTimeoutMs = 1000;

}  // namespace

bool ScreenSaverInhibitor::inhibit(const QString& reason) {
    // A second request would overwrite the cookie needed to undo the first, so the first one
    // stands, with its reason.
    if (cookie_) return true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(QString::fromLatin1(kService)))
        return false;
    for (const char* path : kPaths) {
        QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(path),
                                                           QString::fromLatin1(kService), QStringLiteral("Inhibit"));
        call << QStringLiteral("Umbrascope") << reason;
        const QDBusReply<uint> reply = bus.call(call, QDBus::Block, kTimeoutMs);
        if (reply.isValid()) {
            cookie_ = reply.value();
            path_ = QString::fromLatin1(path);
            return true;
        }
    }
    return false;
}

void ScreenSaverInhibitor::release() {
    if (!cookie_) return;
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), path_,
                                                       QString::fromLatin1(kService), QStringLiteral("UnInhibit"));
    call << static_cast<uint>(*cookie_);
    QDBusConnection::sessionBus().call(call, QDBus::Block, kTimeoutMs);
    // Cleared whatever the call returned, so the destructor does not send it again.
    cookie_.reset();
}

}  // namespace umbrascope::preview
