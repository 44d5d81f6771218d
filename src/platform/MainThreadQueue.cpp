#include "platform/MainThreadQueue.h"

#include <vector>

namespace umbrascope::platform {

namespace {

struct Registry {
    std::mutex mutex;
    std::vector<std::unique_ptr<MainThreadQueue>> all{};
    MainThreadQueue* current = nullptr;
};

Registry& registry() {
    static Registry* r = [] {
        auto* made = new Registry;
        made->all.push_back(std::make_unique<ManualMainThreadQueue>());
        made->current = made->all.back().get();
        return made;
    }();
    return *r;
}

}  // namespace

MainThreadQueue& MainThreadQueue::shared() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return *r.current;
}

void MainThreadQueue::install(std::unique_ptr<MainThreadQueue> queue) {
    if (!queue) return;
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.all.push_back(std::move(queue));
    r.current = r.all.back().get();
}

void ManualMainThreadQueue::post(Task task) {
    if (!task) return;
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
}

std::size_t ManualMainThreadQueue::runPending() {
    std::size_t count = 0;
    for (;;) {
        Task task;
        {
            std::lock_guard lock(mutex_);
            if (tasks_.empty()) return count;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
        ++count;
    }
}

}  // namespace umbrascope::platform
