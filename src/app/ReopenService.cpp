#include "app/ReopenService.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace umbrascope {

ReopenService::Claim ReopenService::claim() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return Claim::noBus;
    if (bus.registerService(QString::fromLatin1(serviceName))) {
        bus.registerObject(QString::fromLatin1(objectPath), this, QDBusConnection::ExportScriptableSlots);
        return Claim::owner;
    }
    const QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(serviceName), QString::fromLatin1(objectPath),
                                                             QString::fromLatin1(serviceName), QStringLiteral("reopen"));
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    // A holder that does not answer is stuck or gone: run on our own rather than not at all.
    return reply.type() == QDBusMessage::ReplyMessage ? Claim::forwarded : Claim::noBus;
}

}  // namespace umbrascope
