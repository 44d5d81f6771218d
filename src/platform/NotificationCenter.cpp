#include "platform/NotificationCenter.h"

#include "platform/ServiceRegistry.h"

namespace umbrascope::platform {

namespace {

ServiceRegistry<NotificationCenter>& registry() {
    // Never destroyed: services may be reached while the process exits.
    static auto* r = new ServiceRegistry<NotificationCenter>(std::make_unique<NullNotificationCenter>());
    return *r;
}

}  // namespace

NotificationCenter& NotificationCenter::shared() { return registry().current(); }

void NotificationCenter::install(std::unique_ptr<NotificationCenter> centre) { registry().install(std::move(centre)); }

}  // namespace umbrascope::platform
