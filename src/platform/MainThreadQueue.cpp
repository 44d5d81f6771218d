/*
 * Keeps the process-wide queue in a registry and implements the manual queue, where post appends
 * under a mutex and runPending takes tasks from the front.
 */
#include "platform/MainThreadQueue.h"

#include "platform/ServiceRegistry.h"

namespace umbrascope::platform {

namespace {

ServiceRegistry<MainThreadQueue>& registry() {
    // Never destroyed: services may be reached while the process exits.
    static auto* r = new ServiceRegistry<MainThreadQueue>(std::make_unique<ManualMainThreadQueue>());
    return *r;
}

}  // namespace

MainThreadQueue& MainThreadQueue::shared() { return registry().current(); }

void MainThreadQueue::install(std::unique_ptr<MainThreadQueue> queue) { registry().install(std::move(queue)); }

void ManualMainThreadQueue::post(Task task) {
    // Calling an empty function would throw in runPending, so it is dropped here.
    if (!task) return;
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
}

std::size_t ManualMainThreadQueue::runPending() {
    std::size_t count = 0;
    for (;;) {
        Task task;
        {
            // The lock covers only the removal. The task runs unlocked, so it can post again
            // without deadlock.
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
