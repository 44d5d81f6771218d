#pragma once

// Engines for tests: pinned random draws and a playback store kept in memory.

#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "engine/VyrnFourierEngine.h"

namespace umbrascope::test {

// Replays the given draws, then repeats the last one.
inline engine::UniformSource pinned(std::vector<double> draws) {
    auto queue = std::make_shared<std::deque<double>>(draws.begin(), draws.end());
    return [queue] {
        const double v = queue->front();
        if (queue->size() > 1) queue->pop_front();
        return v;
    };
}

// A playback store in memory: what a new engine resumes from, and every save.
struct MemoryPlayback {
    std::optional<VyrnPlaybackState> stored;
    std::vector<VyrnPlaybackState> saves;

    engine::PlaybackStore store() {
        return {[this] { return stored; },
                [this](const VyrnPlaybackState& s) {
                    saves.push_back(s);
                    stored = s;
                }};
    }
};

inline engine::EngineOptions options(engine::UniformSource random, engine::PlaybackStore store = engine::PlaybackStore::none()) {
    return {std::move(random), std::move(store)};
}

}  // namespace umbrascope::test
