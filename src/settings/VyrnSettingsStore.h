#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "platform/MainThreadQueue.h"
#include "platform/NotificationCenter.h"
#include "settings/VyrnSettings.h"

namespace umbrascope {

// The live settings of the process. Every real change made here is saved and broadcast at
// once; changes broadcast by other processes are taken over without saving them again.
// Main thread only.
class VyrnSettingsStore {
public:
    // What the store reads, writes and listens to; the defaults are the real stores and the
    // process-wide notification centre and main-thread queue.
    struct Services {
        std::function<VyrnSettings()> load;
        std::function<void(const VyrnSettings&, bool broadcast)> save;
        platform::NotificationCenter* centre = nullptr;
        platform::MainThreadQueue* queue = nullptr;
        static Services standard();
    };

    using Observer = std::function<void()>;
    using ObserverId = std::uint64_t;

    static VyrnSettingsStore& shared();

    explicit VyrnSettingsStore(Services services = Services::standard());
    ~VyrnSettingsStore();
    VyrnSettingsStore(const VyrnSettingsStore&) = delete;
    VyrnSettingsStore& operator=(const VyrnSettingsStore&) = delete;

    const VyrnSettings& settings() const { return settings_; }

    // Replaces the whole record. Observers hear of it only when it differs; it is saved and
    // broadcast only when it differs.
    void setSettings(const VyrnSettings& settings);

    // Edits fields in place, as a bound control does: observers always hear of it; it is
    // saved only when something really changed.
    void update(const std::function<void(VyrnSettings&)>& edit);

    // Adds or removes a generation (never the last one) and switches the pool to generations.
    void toggleGeneration(int generation);

    bool isApplyingExternalUpdate() const { return isApplyingExternalUpdate_; }

    // Observers are called after every change of `settings`.
    ObserverId addObserver(Observer observer);
    void removeObserver(ObserverId id);

private:
    void write(const VyrnSettings& next, bool alwaysNotify);
    void receive(const platform::NotificationObject& object);
    void notifyObservers();

    Services services_;
    VyrnSettings settings_;
    bool isApplyingExternalUpdate_ = false;
    std::map<ObserverId, Observer> observers_;
    ObserverId lastObserverId_ = 0;
    platform::NotificationCenter::SubscriptionId subscription_ = 0;
    // Shared with queued tasks, so a task that outlives the store does nothing.
    std::shared_ptr<VyrnSettingsStore*> self_;
};

}  // namespace umbrascope
