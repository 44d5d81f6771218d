#pragma once

#include <cstdint>

namespace umbrascope {

// The playback position shared between the previews and the screen-saver module.
struct VyrnPlaybackState {
    std::int64_t currentIndex = 0;
    std::int64_t nextIndex = 0;
    std::int64_t stage = 0;
    bool isMorphing = false;
    double phaseTimeMs = 0;
    double timeMs = 0;
    double driftU = 0;
    bool operator==(const VyrnPlaybackState&) const = default;
};

}  // namespace umbrascope
