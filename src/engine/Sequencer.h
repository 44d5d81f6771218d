#pragma once

#include <deque>

#include "engine/RandomSource.h"
#include "shapes/VyrnDataset.h"

namespace umbrascope::engine {

// Which creature comes first, next and before, under the playback order; and the short
// history that lets a step back retrace a random walk.
class Sequencer {
public:
    static constexpr std::size_t kHistoryLimit = 64;

    explicit Sequencer(UniformSource random) : random_(std::move(random)) {}

    VyrnDataset::Pool pool;
    PlaybackOrder order = PlaybackOrder::closest;

    int computeNextIndex(int from) const;
    // In random order this consumes history entries, the returned one included.
    int computePrevIndex(int from);
    int pickInitialIndex() const;
    // Records a creature that has just been left.
    void pushHistory(int index);

    const std::deque<int>& history() const { return history_; }
    const UniformSource& random() const { return random_; }

private:
    int stepInOrder(int from, int delta) const;

    UniformSource random_;
    std::deque<int> history_;
};

}  // namespace umbrascope::engine
