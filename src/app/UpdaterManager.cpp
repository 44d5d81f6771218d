#include "app/UpdaterManager.h"

#include <array>
#include <cstdint>

#include "platform/PreferenceStore.h"

namespace umbrascope::app {

UpdaterManager& UpdaterManager::shared() {
    static UpdaterManager* manager = new UpdaterManager();
    return *manager;
}

UpdaterManager::UpdaterManager() {
    // No updater to subscribe to: its can-check flag is false from the start.
    setCanCheckForUpdates(false);
}

void UpdaterManager::setCanCheckForUpdates(bool value) {
    if (value == canCheckForUpdates_) return;
    canCheckForUpdates_ = value;
    emit canCheckForUpdatesChanged();
}

void UpdaterManager::start() { started_ = true; }

void UpdaterManager::requestUpdateCheck() {
    if (activate_) activate_();
    // Nothing further: without an update framework there is nothing to ask.
}

bool UpdaterManager::automaticChecksEnabled() const {
    const auto store = platform::openPreferencesSuite(kPreferencesSuite);
    if (!store) return false;
    const auto value = store->data(kAutomaticChecksKey);
    return value && value->size() == 1 && (*value)[0] == 1;
}

void UpdaterManager::setAutomaticChecksEnabled(bool enabled) {
    auto store = platform::openPreferencesSuite(kPreferencesSuite);
    if (!store) return;
    const std::array<std::uint8_t, 1> value{static_cast<std::uint8_t>(enabled ? 1 : 0)};
    store->setData(kAutomaticChecksKey, value);
    (void)store->synchronize();
}

}  // namespace umbrascope::app
