/*
 * Keeps the bus that shared() hands out, starting from the null one, under a mutex so that
 * install() may run beside readers.
 */
#include "platform/SessionBus.h"

#include <mutex>
#include <vector>

namespace umbrascope::platform {

namespace {

struct Registry {
    std::mutex mutex;
    // Earlier buses stay alive: references handed out before an install remain valid.
    std::vector<std::unique_ptr<SessionBus>> all;
    SessionBus* current = nullptr;
};

// Allocated once and never freed, so the registry outlives static destruction.
Registry& registry() {
    static Registry* r = [] {
        auto* made = new Registry;
        made->all.push_back(std::make_unique<NullSessionBus>());
        made->current = made->all.back().get();
        return made;
    }();
    return *r;
}

}  // namespace

SessionBus& SessionBus::shared() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return *r.current;
}

void SessionBus::install(std::unique_ptr<SessionBus> bus) {
    if (!bus) return;
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // Growing the vector moves the owning pointers, not the buses they point to.
    r.all.push_back(std::move(bus));
    r.current = r.all.back().get();
}

}  // namespace umbrascope::platform
