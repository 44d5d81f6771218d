#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>

#include "platform/MainThreadQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/Result.h"
#include "settings/VyrnSettings.h"

namespace umbrascope {

// The live settings of the process. Every real change made here is saved and broadcast at
// once; changes broadcast by other processes are taken over without saving them again.
// Main thread only.
class VyrnSettingsStore {
public:
    // Writes the settings (and broadcasts them when asked). A function that returns nothing
    // is taken to always succeed.
    class SaveFunction {
    public:
        SaveFunction() = default;
        template <class F>
            requires std::invocable<F&, const VyrnSettings&, bool>
        SaveFunction(F f) {  // NOLINT: implicit by design
            if constexpr (std::is_void_v<std::invoke_result_t<F&, const VyrnSettings&, bool>>) {
                fn_ = [f = std::move(f)](const VyrnSettings& s, bool broadcast) mutable -> Result<void> {
                    f(s, broadcast);
                    return {};
                };
            } else {
                fn_ = std::move(f);
            }
        }
        explicit operator bool() const { return static_cast<bool>(fn_); }
        Result<void> operator()(const VyrnSettings& s, bool broadcast) const { return fn_(s, broadcast); }

    private:
        std::function<Result<void>(const VyrnSettings&, bool)> fn_;
    };

    // What the store reads, writes and listens to; the defaults are the real stores and the
    // process-wide notification centre and main-thread queue.
    struct Services {
        std::function<VyrnSettings()> load;
        SaveFunction save;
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
    void toggleGeneration(std::int64_t generation);

    bool isApplyingExternalUpdate() const { return isApplyingExternalUpdate_; }

    // Why the last save failed (what, where and the system's reason), until a save succeeds.
    // The settings in memory stay as set; only the stores missed the change.
    const std::optional<Error>& lastSaveError() const { return lastSaveError_; }

    // Observers are called after every change of `settings` and of `lastSaveError`.
    ObserverId addObserver(Observer observer);
    void removeObserver(ObserverId id);

private:
    void write(const VyrnSettings& next, bool alwaysNotify);
    void receive(const platform::NotificationObject& object);
    void notifyObservers();

    Services services_;
    VyrnSettings settings_;
    bool isApplyingExternalUpdate_ = false;
    std::optional<Error> lastSaveError_;
    std::map<ObserverId, Observer> observers_;
    ObserverId lastObserverId_ = 0;
    platform::NotificationCenter::SubscriptionId subscription_ = 0;
    // Shared with queued tasks, so a task that outlives the store does nothing.
    std::shared_ptr<VyrnSettingsStore*> self_;
};

}  // namespace umbrascope
