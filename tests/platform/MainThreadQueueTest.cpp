/*
 * Checks the hand-driven main-thread queue and the process-wide shared services. Posted tasks wait
 * until runPending() is called, whichever thread posted them, and the shared services begin as
 * implementations that deliver nothing.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/MainThreadQueue.h"
#include "platform/NotificationCenter.h"

using namespace umbrascope::platform;

TEST(ManualMainThreadQueue, RunsInPostOrderIncludingTasksPostedByTasks) {
    ManualMainThreadQueue queue;
    std::string trace;
    queue.post([&] {
        trace += "a";
        // Queued while the queue is being drained, so it lands behind "b". The same runPending()
        // call still picks it up, hence a count of 3.
        queue.post([&] { trace += "c"; });
    });
    std::thread other([&] { queue.post([&] { trace += "b"; }); });
    // Joining first makes sure "b" is queued before the drain starts.
    other.join();
    EXPECT_EQ(trace, "") << "nothing runs before the main thread drains";
    EXPECT_EQ(queue.runPending(), 3u);
    EXPECT_EQ(trace, "abc");
    EXPECT_EQ(queue.runPending(), 0u);
}

TEST(SharedServices, DefaultToInertImplementationsAndCanBeReplaced) {
    NotificationCenter& original = NotificationCenter::shared();
    EXPECT_NE(dynamic_cast<NullNotificationCenter*>(&original), nullptr);
    bool called = false;
    original.subscribe("a.b.c", [&](const NotificationObject&) { called = true; });
    original.post("a.b.c", "text");
    EXPECT_FALSE(called);

    EXPECT_NE(dynamic_cast<ManualMainThreadQueue*>(&MainThreadQueue::shared()), nullptr);

    auto replacement = std::make_unique<NullNotificationCenter>();
    // Ownership moves into install(), so the bare pointer is kept to recognise the object
    // afterwards.
    NotificationCenter* raw = replacement.get();
    NotificationCenter::install(std::move(replacement));
    EXPECT_EQ(&NotificationCenter::shared(), raw);
    // References handed out earlier must outlive a replacement, so install() may not destroy the
    // centre it replaces.
    original.post("a.b.c", "still safe to use");
}
