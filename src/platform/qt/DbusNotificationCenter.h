#pragma once

#include <QDBusMessage>
#include <QObject>
#include <QString>

#include <map>
#include <set>
#include <string>

#include "platform/NotificationCenter.h"

namespace umbrascope::platform {

// Notifications as D-Bus signals on the session bus. A name "a.b.c.member" travels as the
// signal member "member" of interface "a.b.c" on path "/", with the text as its one string
// argument. Without a session bus, posting and subscribing do nothing.
class DbusNotificationCenter final : public QObject, public NotificationCenter {
    Q_OBJECT

public:
    DbusNotificationCenter();

    void post(const std::string& name, const std::string& text) override;
    SubscriptionId subscribe(const std::string& name, Handler handler) override;
    void unsubscribe(SubscriptionId id) override;

    // Whether the session bus was reachable when the centre was made.
    bool isConnected() const { return connected_; }

private slots:
    void receive(const QDBusMessage& message);

private:
    struct Subscription {
        std::string name;
        Handler handler;
    };

    bool connected_ = false;
    SubscriptionId last_ = 0;
    std::map<SubscriptionId, Subscription> subscriptions_;
    std::set<std::string> matched_;  // names with a match rule on the bus
};

}  // namespace umbrascope::platform
