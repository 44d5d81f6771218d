#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/Result.h"
#include "settings/VyrnPlaybackState.h"

namespace umbrascope {

// Stores the playback position where the previews and the screen-saver module both find it:
// the module preferences, the shared preferences suite and "state.json" in the shared folder.
struct VyrnStatePersistence {
    // The first store holding a valid document, or nothing.
    static std::optional<VyrnPlaybackState> load();

    // Writes every store it can; the error of the first that failed. Writes nothing for a
    // non-finite value, which is no error: the position is simply not kept.
    static Result<void> save(const VyrnPlaybackState& state);

    // Compact JSON with all seven members; nothing when a number is not finite.
    static std::optional<std::string> encodeDocument(const VyrnPlaybackState& state);
    // Strict: every member present with its type; extra members are ignored.
    static std::optional<VyrnPlaybackState> decodeDocument(std::span<const std::uint8_t> bytes);
};

}  // namespace umbrascope
