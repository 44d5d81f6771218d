#pragma once

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace umbrascope::platform {

// The process-wide instance of a replaceable service (the notification centre, the
// main-thread queue): a default until the program installs its own at start-up. Replaced
// instances are kept alive, since references to them may have been handed out.
template <class Service>
class ServiceRegistry {
public:
    explicit ServiceRegistry(std::unique_ptr<Service> initial) { install(std::move(initial)); }

    Service& current() {
        std::lock_guard lock(mutex_);
        return *current_;
    }

    void install(std::unique_ptr<Service> service) {
        if (!service) return;
        std::lock_guard lock(mutex_);
        all_.push_back(std::move(service));
        current_ = all_.back().get();
    }

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<Service>> all_;
    Service* current_ = nullptr;
};

}  // namespace umbrascope::platform
