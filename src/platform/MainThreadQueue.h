#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace umbrascope::platform {

// Runs tasks later on the main thread, after the event being handled, in the order posted.
class MainThreadQueue {
public:
    using Task = std::function<void()>;

    virtual ~MainThreadQueue() = default;

    // Safe to call from any thread.
    virtual void post(Task task) = 0;

    // The process-wide queue: a ManualMainThreadQueue until install() replaces it at start-up.
    static MainThreadQueue& shared();

    // Makes queue the shared one; the previous one is kept alive for references handed out.
    static void install(std::unique_ptr<MainThreadQueue> queue);
};

// For hosts without an event loop (tests, command-line tools): tasks wait until the main
// thread calls runPending().
class ManualMainThreadQueue final : public MainThreadQueue {
public:
    void post(Task task) override;

    // Runs the tasks posted so far, and those they post, until none is left; the count run.
    std::size_t runPending();

private:
    std::mutex mutex_;
    std::deque<Task> tasks_;
};

}  // namespace umbrascope::platform
