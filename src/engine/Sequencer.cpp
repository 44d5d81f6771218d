/*
 * Chooses library indices from the pool's two lists. Fixed orders step cyclically through one list
 * in either direction. Random order draws from the closest list, and stepping back pops the
 * history that pushHistory fills, falling back to a fresh draw when nothing usable is left.
 */
#include "engine/Sequencer.h"

namespace umbrascope::engine {

int Sequencer::stepInOrder(int from, int delta) const {
    const bool byNumber = order == PlaybackOrder::dex;
    const std::vector<int>& list = byNumber ? pool.dex : pool.closest;
    if (list.empty()) return 0;
    const auto pos = byNumber ? pool.positionInDex(from) : pool.positionInClosest(from);
    if (!pos) return list.front();
    const int n = static_cast<int>(list.size());
    // Adding n keeps the sum from going negative: at position 0 of 5 with delta -1, (0 - 1 + 5) %
    // 5 = 4, the last entry.
    return list[static_cast<std::size_t>((*pos + delta + n) % n)];
}

int Sequencer::computeNextIndex(int from) const {
    if (order != PlaybackOrder::random) return stepInOrder(from, +1);
    const auto n = static_cast<int>(pool.closest.size());
    if (n == 0) return 0;
    if (n == 1) return pool.closest.front();
    const int r = drawIndex(random_, n);
    const int pick = pool.closest[static_cast<std::size_t>(r)];
    // Drawing `from` itself takes the following entry, wrapping at the end, which avoids a repeat
    // without a second draw.
    return pick == from ? pool.closest[static_cast<std::size_t>((r + 1) % n)] : pick;
}

int Sequencer::computePrevIndex(int from) {
    if (order != PlaybackOrder::random) return stepInOrder(from, -1);
    while (!history_.empty()) {
        const int x = history_.back();
        history_.pop_back();
        // Skipped entries are popped for good: they equal `from` or have left the pool since being
        // recorded.
        if (x != from && pool.contains(x)) return x;
    }
    return computeNextIndex(from);
}

int Sequencer::pickInitialIndex() const {
    switch (order) {
        case PlaybackOrder::closest:
            return pool.closest.empty() ? 0 : pool.closest.front();
        case PlaybackOrder::dex:
            return pool.dex.empty() ? 0 : pool.dex.front();
        case PlaybackOrder::random:
            if (pool.closest.empty()) return 0;
            return pool.closest[static_cast<std::size_t>(drawIndex(random_, static_cast<int>(pool.closest.size())))];
    }
    return 0;
}

void Sequencer::pushHistory(int index) {
    if (!history_.empty() && history_.back() == index) return;
    const bool full = history_.size() >= kHistoryLimit;
    history_.push_back(index);
    if (full) history_.pop_front();
}

}  // namespace umbrascope::engine
