/*
 * Keeps the settings in memory, tells observers about changes and keeps them in step with the
 * stores and other processes. Local edits all pass through write(), which notifies, then saves and
 * broadcasts. A received notification becomes a task on the queue that goes through the same path
 * with a flag set, so it is not saved or broadcast again.
 */
#include "settings/VyrnSettingsStore.h"

#include <set>

#include "settings/VyrnSettingsPersistence.h"

namespace umbrascope {

VyrnSettingsStore::Services VyrnSettingsStore::Services::standard() {
    return {&VyrnSettingsPersistence::load, &VyrnSettingsPersistence::save, &platform::NotificationCenter::shared(),
            &platform::MainThreadQueue::shared()};
}

VyrnSettingsStore& VyrnSettingsStore::shared() {
    // Never destroyed: panes and timers may still reach it while the process exits.
    static VyrnSettingsStore* store = new VyrnSettingsStore();
    return *store;
}

VyrnSettingsStore::VyrnSettingsStore(Services services)
    : services_(std::move(services)), self_(std::make_shared<VyrnSettingsStore*>(this)) {
    settings_ = services_.load ? services_.load() : VyrnSettings{};
    if (services_.centre) {
        // A weak handle, so the subscription does not keep the shared pointer alive.
        std::weak_ptr<VyrnSettingsStore*> weak = self_;
        subscription_ = services_.centre->subscribe(
            VyrnSettingsPersistence::notificationName(), [weak](const platform::NotificationObject& object) {
                if (const auto self = weak.lock()) (*self)->receive(object);
            });
    }
}

VyrnSettingsStore::~VyrnSettingsStore() {
    // Unsubscribe before clearing the pointer: the handler uses it as it is, while queued tasks
    // test it for null.
    if (services_.centre) services_.centre->unsubscribe(subscription_);
    *self_ = nullptr;
}

void VyrnSettingsStore::setSettings(const VyrnSettings& settings) { write(settings, false); }

// The edit works on a copy, so write() can still compare it with the old record.
void VyrnSettingsStore::update(const std::function<void(VyrnSettings&)>& edit) {
    VyrnSettings next = settings_;
    edit(next);
    write(next, true);
}

void VyrnSettingsStore::write(const VyrnSettings& next, bool alwaysNotify) {
    const VyrnSettings previous = settings_;
    const bool changed = !(next == previous);
    settings_ = next;
    // Observers run before the save and already see the new values. The save then takes settings_,
    // so it includes any edit an observer made meanwhile.
    if (changed || alwaysNotify) notifyObservers();
    if (isApplyingExternalUpdate_ || !changed) return;
    if (!services_.save) return;
    auto saved = services_.save(settings_, true);
    std::optional<Error> error;
    if (!saved) error = std::move(saved).error();
    // The same failure twice in a row is announced once; a success after a failure clears the
    // error and is announced.
    if (error == lastSaveError_) return;
    lastSaveError_ = std::move(error);
    notifyObservers();
}

void VyrnSettingsStore::toggleGeneration(std::int64_t generation) {
    // The set sorts and removes duplicates. Toggling 2 in {1, 2, 3} leaves {1, 3}; toggling 3 in
    // {3} changes nothing in the list, yet the pool mode still switches.
    std::set<std::int64_t> selected(settings_.selectedGenerations.begin(), settings_.selectedGenerations.end());
    if (!selected.contains(generation)) selected.insert(generation);
    else if (selected.size() >= 2) selected.erase(generation);
    update([](VyrnSettings& s) { s.poolMode = PoolMode::generations; });
    update([&](VyrnSettings& s) { s.selectedGenerations.assign(selected.begin(), selected.end()); });
}

void VyrnSettingsStore::receive(const platform::NotificationObject& object) {
    auto decoded = VyrnSettingsPersistence::decode(object);
    std::weak_ptr<VyrnSettingsStore*> weak = self_;
    auto apply = [weak, decoded = std::move(decoded)] {
        const auto self = weak.lock();
        if (!self || !*self) return;
        VyrnSettingsStore& store = **self;
        // A notification that does not decode still signals a change, so the stores are read
        // instead.
        const VyrnSettings incoming = decoded ? *decoded
                                     : store.services_.load ? store.services_.load()
                                                            : VyrnSettings::defaultSettings();
        // Stops a broadcast that repeats what is already held before it reaches observers.
        if (incoming == store.settings_) return;
        store.isApplyingExternalUpdate_ = true;
        store.setSettings(incoming);
        store.isApplyingExternalUpdate_ = false;
    };
    if (services_.queue) services_.queue->post(std::move(apply));
    else apply();
}

VyrnSettingsStore::ObserverId VyrnSettingsStore::addObserver(Observer observer) {
    // Ids start at 1 and are not reused after removal, so 0 can stand for no observer.
    observers_[++lastObserverId_] = std::move(observer);
    return lastObserverId_;
}

void VyrnSettingsStore::removeObserver(ObserverId id) { observers_.erase(id); }

void VyrnSettingsStore::notifyObservers() {
    // A copy: an observer may add or remove observers while being told.
    const auto observers = observers_;
    // The map is ordered by id, so observers hear in the order they were added. One removed during
    // the round is still called in it.
    for (const auto& [id, observer] : observers)
        if (observer) observer();
}

}  // namespace umbrascope
