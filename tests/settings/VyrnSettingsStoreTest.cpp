/*
 * Drives the settings store with a counting load and save, a loopback notification centre and a
 * main-thread queue that runs only when told to. A change made through the store is saved and
 * broadcast at once, while an incoming broadcast waits in the queue and is applied without being
 * saved again. Because the queue is run by hand, a test can look at the store before and after a
 * broadcast takes effect, or destroy it in between. Persistence is the real one, working in a
 * temporary home.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <system_error>


#include "platform/TempHome.h"
#include "support/FaultInjection.h"
#include "settings/VyrnSettingsPersistence.h"
#include "settings/VyrnSettingsStore.h"

using namespace umbrascope;

namespace {

// Delivers every post to this process's subscribers at once, as the session bus echoes a
// broadcast back to its sender.
class LoopbackCentre final : public platform::NotificationCenter {
public:
    void post(const std::string& name, const std::string& text) override {
        ++posts;
        // Iterates over a copy, so a handler that subscribes or unsubscribes during the post
        // cannot invalidate the loop.
        const auto subscribers = subscribers_;
        for (const auto& [id, entry] : subscribers)
            if (entry.first == name) entry.second(text);
    }
    SubscriptionId subscribe(const std::string& name, Handler handler) override {
        // Ids start at 1 and are not reused, so 0 is never handed out.
        subscribers_[++last_] = {name, std::move(handler)};
        return last_;
    }
    void unsubscribe(SubscriptionId id) override { subscribers_.erase(id); }
    // Acts as a broadcast from another process: it leaves the post count alone, ignores names, and
    // can carry objects that are not text, which post() cannot.
    void deliver(const platform::NotificationObject& object) {
        for (const auto& [id, entry] : subscribers_) entry.second(object);
    }
    int posts = 0;

private:
    std::map<SubscriptionId, std::pair<std::string, Handler>> subscribers_;
    SubscriptionId last_ = 0;
};

// Owns the centre and the queue that a store points to, so a test's store must be destroyed before
// the fixture. Each test keeps it in a local variable, which sees to that.
struct StoreFixture : ::testing::Test {
    test::TempHome home;
    LoopbackCentre centre;
    platform::ManualMainThreadQueue queue;
    int saves = 0;
    int loads = 0;
    int observed = 0;

    std::unique_ptr<VyrnSettingsStore> makeStore() {
        VyrnSettingsStore::Services services;
        services.load = [this] { ++loads; return VyrnSettingsPersistence::load(); };
        services.save = [this](const VyrnSettings& s, bool broadcast) -> Result<void> {
            ++saves;
            // The real save, posting through this test's centre instead of the process-wide one.
            auto saved = VyrnSettingsPersistence::save(s, false);
            // Posts even when the save failed. The settings must be finite here, since
            // encodeDocument() gives nothing otherwise and its result is dereferenced.
            if (broadcast) centre.post(VyrnSettingsPersistence::notificationName(), *VyrnSettingsPersistence::encodeDocument(s));
            return saved;
        };
        services.centre = &centre;
        services.queue = &queue;
        auto store = std::make_unique<VyrnSettingsStore>(services);
        store->addObserver([this] { ++observed; });
        return store;
    }
};

}  // namespace

TEST_F(StoreFixture, RealChangesSaveAndBroadcastOnceAndTheEchoIsIgnored) {
    auto store = makeStore();
    EXPECT_EQ(saves, 0);  // nothing saved at construction

    VyrnSettings faster = store->settings();
    faster.speed = 1.5;
    store->setSettings(faster);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(centre.posts, 1);
    EXPECT_EQ(observed, 1);
    EXPECT_EQ(VyrnSettingsPersistence::load().speed, 1.5);

    store->setSettings(faster);  // equal write
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(observed, 1);

    store->update([](VyrnSettings& s) { s.speed = 1.5; });  // bound control writing its own value
    EXPECT_EQ(saves, 1);
    // update() tells the observers even if the value ends up equal, whereas setSettings() above
    // stayed silent; what the two share is that nothing is saved.
    EXPECT_EQ(observed, 2);

    queue.runPending();  // the echoes of our own broadcast
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(store->settings(), faster);
}

TEST_F(StoreFixture, ExternalChangesApplyLaterWithoutSaving) {
    auto store = makeStore();
    VyrnSettings theirs;
    theirs.speed = 0.4;
    theirs.showName = true;
    centre.deliver(*VyrnSettingsPersistence::encodeDocument(theirs));
    EXPECT_EQ(store->settings(), VyrnSettings{});  // deferred to a later main-thread task
    queue.runPending();
    EXPECT_EQ(store->settings(), theirs);
    EXPECT_EQ(observed, 1);
    // Saving an external change would broadcast it again, and two processes could keep answering
    // each other.
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(centre.posts, 0);
    EXPECT_FALSE(store->isApplyingExternalUpdate());

    // The next change made here is saved whole.
    store->update([](VyrnSettings& s) { s.holdSeconds = 9; });
    EXPECT_EQ(saves, 1);
    VyrnSettings expected = theirs;
    expected.holdSeconds = 9;
    EXPECT_EQ(VyrnSettingsPersistence::load(), expected);
}

TEST_F(StoreFixture, UndecodableBroadcastReloadsTheStores) {
    auto store = makeStore();
    VyrnSettings stored;
    stored.tilt = 0.5;
    ASSERT_TRUE(VyrnSettingsPersistence::save(stored, false));
    // Taken after construction, so loads made by then do not count.
    const int loadsBefore = loads;

    const std::vector<platform::NotificationObject> objects{
        std::monostate{}, platform::ForeignObject{"i"}, std::string("not a document")};
    for (const auto& object : objects) {
        // Order matters: from the second round on, this really changes the store and writes the
        // defaults to disk. The direct save must follow it, so that memory holds the defaults
        // while disk holds the document to be reloaded.
        store->setSettings(VyrnSettings{});
        ASSERT_TRUE(VyrnSettingsPersistence::save(stored, false));
        saves = 0;
        centre.deliver(object);
        queue.runPending();
        EXPECT_EQ(store->settings(), stored);
        EXPECT_EQ(saves, 0);
    }
    // One reload for each of the three objects. The echoes queued by setSettings() decode, so they
    // add none.
    EXPECT_EQ(loads, loadsBefore + 3);
}

TEST_F(StoreFixture, ToggleGeneration) {
    struct Case {
        const char* name;
        PoolMode mode;
        std::vector<std::int64_t> selected;
        int toggle;
        std::vector<std::int64_t> expected;
        int saves;
    };
    // The pool and the list are saved as separate changes. Toggling 3 in pool "all" with {1, 2}
    // switches the pool (one save) and then stores {1, 2, 3} (a second). With {4} and a toggle of
    // 4, the last generation stays, so only the pool switch is saved.
    const std::vector<Case> cases{
        {"add to a generations pool", PoolMode::generations, {1, 2}, 3, {1, 2, 3}, 1},
        {"last one stays", PoolMode::generations, {2}, 2, {2}, 0},
        {"remove, sorted", PoolMode::generations, {3, 1, 2}, 1, {2, 3}, 1},
        {"pool switches and list changes", PoolMode::all, {1, 2}, 3, {1, 2, 3}, 2},
        {"only the pool switches", PoolMode::popular, {4}, 4, {4}, 1},
        {"duplicates dropped", PoolMode::generations, {5, 5, 1}, 2, {1, 2, 5}, 1},
    };
    for (const auto& c : cases) {
        VyrnSettings start;
        start.poolMode = c.mode;
        start.selectedGenerations = c.selected;
        // Saved before the store is made, because the store picks up its starting value when it is
        // constructed.
        ASSERT_TRUE(VyrnSettingsPersistence::save(start, false));
        auto store = makeStore();
        saves = 0;
        store->toggleGeneration(c.toggle);
        EXPECT_EQ(store->settings().poolMode, PoolMode::generations) << c.name;
        EXPECT_EQ(store->settings().selectedGenerations, c.expected) << c.name;
        EXPECT_EQ(saves, c.saves) << c.name;
    }
}

TEST_F(StoreFixture, ATaskThatOutlivesTheStoreDoesNothing) {
    auto store = makeStore();
    VyrnSettings theirs;
    theirs.speed = 2;
    centre.deliver(*VyrnSettingsPersistence::encodeDocument(theirs));
    // The queued task is still pending, so it has to notice that its store is gone instead of
    // using it.
    store.reset();
    EXPECT_NO_FATAL_FAILURE(queue.runPending());
}

// A full disk: the change stays in memory, the store says why it could not be saved (cause and
// path) and tells its observers once; the next good save clears it.
TEST_F(StoreFixture, FailedSaveIsReportedUntilTheNextGoodSave) {
    auto store = makeStore();
    EXPECT_EQ(store->lastSaveError(), std::nullopt);
    {
        // The fault lasts until the end of this block, so the save after it succeeds.
        test::InjectedFault full("write", ENOSPC);
        // Reset before each step, so the counts below belong to one change each.
        observed = 0;
        store->update([](VyrnSettings& s) { s.speed = 2; });
        ASSERT_TRUE(store->lastSaveError());
        EXPECT_EQ(store->lastSaveError()->code, ENOSPC);
        EXPECT_NE(store->lastSaveError()->description.find(home.root().string()), std::string::npos);
        EXPECT_NE(store->lastSaveError()->description.find(std::generic_category().message(ENOSPC)), std::string::npos);
        EXPECT_EQ(observed, 2) << "the change, then the error";
        EXPECT_EQ(store->settings().speed, 2);

        observed = 0;
        store->update([](VyrnSettings& s) { s.speed = 3; });
        EXPECT_EQ(observed, 1) << "the same error is not news";
    }
    observed = 0;
    store->update([](VyrnSettings& s) { s.speed = 4; });
    EXPECT_EQ(store->lastSaveError(), std::nullopt);
    EXPECT_EQ(observed, 2) << "the change, then the cleared error";
    EXPECT_EQ(VyrnSettingsPersistence::load().speed, 4);
}
