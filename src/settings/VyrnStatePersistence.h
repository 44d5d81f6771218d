#pragma once

#include <optional>

#include "settings/VyrnPlaybackState.h"

namespace umbrascope {

// Stores the playback position where the previews and the screen-saver module both find it:
// the module preferences, the shared preferences suite and "state.json" in the shared folder.
struct VyrnStatePersistence {
    // The first store holding a valid document, or nothing.
    static std::optional<VyrnPlaybackState> load();

    // Writes every store it can; silent on failure, and writes nothing for a non-finite value.
    static void save(const VyrnPlaybackState& state);
};

}  // namespace umbrascope
