#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>

namespace umbrascope::platform {

// An object of a kind other than text, attached by some other sender.
struct ForeignObject {
    std::string type;  // the transport's own name for the kind, for diagnostics only
    bool operator==(const ForeignObject&) const = default;
};

// What a notification carries: nothing, text, or something else.
using NotificationObject = std::variant<std::monostate, std::string, ForeignObject>;

// Notifications between all processes of the logged-in user. A name is a dotted identifier
// whose last component names the event ("org.example.module.somethingChanged").
class NotificationCenter {
public:
    using Handler = std::function<void(const NotificationObject&)>;
    using SubscriptionId = std::uint64_t;

    virtual ~NotificationCenter() = default;

    // Delivers the text to every subscriber of name, this process included. Does nothing when
    // the channel is unavailable.
    virtual void post(const std::string& name, const std::string& text) = 0;

    // Calls handler on the main thread for each notification named name, from any sender.
    virtual SubscriptionId subscribe(const std::string& name, Handler handler) = 0;
    virtual void unsubscribe(SubscriptionId id) = 0;

    // The process-wide centre: the null one until install() replaces it at start-up.
    static NotificationCenter& shared();

    // Makes centre the shared one. The previous centre is kept alive, so references handed
    // out earlier stay valid (they no longer receive anything new).
    static void install(std::unique_ptr<NotificationCenter> centre);
};

// For processes without a session: posting and subscribing do nothing.
class NullNotificationCenter final : public NotificationCenter {
public:
    void post(const std::string&, const std::string&) override {}
    SubscriptionId subscribe(const std::string&, Handler) override { return ++last_; }
    void unsubscribe(SubscriptionId) override {}

private:
    SubscriptionId last_ = 0;
};

}  // namespace umbrascope::platform
