#include "app/ReopenService.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace umbrascope::app {

ReopenService::Claim ReopenService::claim() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return Claim::noBus;
    if (bus.registerService(QString::fromLatin1(kServiceName))) {
        bus.registerObject(QString::fromLatin1(kObjectPath), this, QDBusConnection::ExportScriptableSlots);
        return Claim::owner;
    }
    const QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kServiceName), QString::fromLatin1(kObjectPath),
                                                             QString::fromLatin1(kServiceName), QStringLiteral("reopen"));
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    // A holder that does not answer is stuck or gone: run on our own rather than not at all.
    return reply.type() == QDBusMessage::ReplyMessage ? Claim::forwarded : Claim::noBus;
}

}  // namespace umbrascope::app
