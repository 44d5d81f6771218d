/*
 * Puts both questions to the session bus through Qt and blocks until there is an answer. No
 * connection, an error or a timeout reads as false.
 */
#include "platform/qt/DbusSessionBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace umbrascope::platform {

namespace {

// A status check must not hang the window on a service that does not answer.
constexpr int kTimeoutMs = 2000;

QString qstr(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

bool DbusSessionBus::nameHasOwner(const std::string& name) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return false;
    // A failed query yields a default value, so the name counts as not owned.
    return bus.interface()->isServiceRegistered(qstr(name)).value();
}

bool DbusSessionBus::call(const std::string& service, const std::string& path, const std::string& interface,
                          const std::string& method) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    const QDBusMessage reply = bus.call(
        QDBusMessage::createMethodCall(qstr(service), qstr(path), qstr(interface), qstr(method)), QDBus::Block,
        kTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) return false;
    const QVariantList values = reply.arguments();
    // A reply that is empty or starts with another type still means the call succeeded; only a
    // leading boolean false turns it into failure.
    return values.isEmpty() || values.first().typeId() != QMetaType::Bool || values.first().toBool();
}

}  // namespace umbrascope::platform
