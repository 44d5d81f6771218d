/*
 * Carries named notifications over the session bus in both directions. post() splits a name into
 * interface and member and sends the signal; subscribe() splits it the same way, asks the bus for
 * that signal once per name and files the handler. receive() joins the two parts again and runs
 * the handlers filed under that name.
 */
#include "platform/qt/DbusNotificationCenter.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QThread>

#include <vector>

namespace umbrascope::platform {

namespace {

const QString kPath = QStringLiteral("/");

struct SignalName {
    QString interface;
    QString member;
};

// Splits at the last dot; nothing for a name D-Bus cannot carry.
std::optional<SignalName> signalName(const std::string& name) {
    const auto dot = name.rfind('.');
    // Both halves must be non-empty: "changed", ".changed" and "org.example." all give nothing,
    // while "org.example.changed" gives "org.example" and "changed".
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return std::nullopt;
    SignalName s{QString::fromStdString(name.substr(0, dot)), QString::fromStdString(name.substr(dot + 1))};
    if (s.interface.indexOf(QLatin1Char('.')) < 0) return std::nullopt;  // D-Bus asks for two elements
    return s;
}

}  // namespace

DbusNotificationCenter::DbusNotificationCenter() {
    // Delivery follows the receiver's thread; subscribers expect the main thread.
    if (auto* app = QCoreApplication::instance(); app && thread() != app->thread())
        moveToThread(app->thread());
    // Read once here; post() and subscribe() go by this answer from then on.
    connected_ = QDBusConnection::sessionBus().isConnected();
}

void DbusNotificationCenter::post(const std::string& name, const std::string& text) {
    if (!connected_) return;
    const auto s = signalName(name);
    if (!s) return;
    QDBusMessage message = QDBusMessage::createSignal(kPath, s->interface, s->member);
    message << QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    QDBusConnection::sessionBus().send(message);
}

NotificationCenter::SubscriptionId DbusNotificationCenter::subscribe(const std::string& name,
                                                                     Handler handler) {
    // Ids count up from 1 and are not reused. One is returned even when nothing gets subscribed,
    // and unsubscribing it is harmless.
    const SubscriptionId id = ++last_;
    if (!connected_ || !handler) return id;
    const auto s = signalName(name);
    if (!s) return id;
    // One bus connection serves all subscribers to a name. It stays after unsubscribe(), so a
    // later subscriber reuses it.
    if (!matched_.count(name)) {
        if (!QDBusConnection::sessionBus().connect(QString(), kPath, s->interface, s->member, this,
                                                   SLOT(receive(QDBusMessage))))
            return id;
        matched_.insert(name);
    }
    subscriptions_.emplace(id, Subscription{name, std::move(handler)});
    return id;
}

void DbusNotificationCenter::unsubscribe(SubscriptionId id) { subscriptions_.erase(id); }

void DbusNotificationCenter::receive(const QDBusMessage& message) {
    const std::string name = (message.interface() + QLatin1Char('.') + message.member()).toStdString();
    NotificationObject object;
    const QList<QVariant> arguments = message.arguments();
    if (!arguments.isEmpty()) {
        // Only the first argument counts. If it is not a string, handlers get the message's type
        // signature instead, such as "i" for one 32-bit integer.
        if (arguments.front().metaType().id() == QMetaType::QString)
            object = arguments.front().toString().toStdString();
        else
            object = ForeignObject{message.signature().toStdString()};
    }
    // Handlers may subscribe or unsubscribe while they run.
    std::vector<Handler> handlers;
    // Copied in id order, so changes to the map cannot disturb the calls. A handler unsubscribed
    // by an earlier one still runs this time; a new one waits for the next message.
    for (const auto& [id, subscription] : subscriptions_)
        if (subscription.name == name) handlers.push_back(subscription.handler);
    for (const auto& handler : handlers) handler(object);
}

}  // namespace umbrascope::platform
