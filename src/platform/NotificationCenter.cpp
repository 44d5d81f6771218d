#include "platform/NotificationCenter.h"

#include <mutex>
#include <vector>

namespace umbrascope::platform {

namespace {

struct Registry {
    std::mutex mutex;
    std::vector<std::unique_ptr<NotificationCenter>> all{};
    NotificationCenter* current = nullptr;
};

Registry& registry() {
    static Registry* r = [] {
        auto* made = new Registry;
        made->all.push_back(std::make_unique<NullNotificationCenter>());
        made->current = made->all.back().get();
        return made;
    }();
    return *r;
}

}  // namespace

NotificationCenter& NotificationCenter::shared() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return *r.current;
}

void NotificationCenter::install(std::unique_ptr<NotificationCenter> centre) {
    if (!centre) return;
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.all.push_back(std::move(centre));
    r.current = r.all.back().get();
}

}  // namespace umbrascope::platform
