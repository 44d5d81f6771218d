#include "engine/VyrnFourierEngine.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace umbrascope {

double easedMorphProgress(double phaseTimeMs, double morphSeconds) {
    const double p = phaseTimeMs / std::max(morphSeconds * 1000.0, 100.0);
    if (!(p >= 0)) return 0;  // negative or NaN
    return 0.5 - 0.5 * std::cos(std::min(p, 1.0) * std::numbers::pi);
}

VyrnFourierEngine::VyrnFourierEngine(const VyrnDataset& dataset, VyrnSettings settings, EngineOptions options)
    : dataset_(dataset),
      settings_(std::move(settings)),
      sequencer_(std::move(options.random)),
      shapeCache_(dataset) {
    sequencer_.order = settings_.order;
    sequencer_.pool = dataset_.buildPool(settings_.poolMode, settings_.selectedGenerations);
    if (dataset_.count <= 0) return;
    currentIndex_ = pickInitialIndex();
    nextIndexValue_ = computeNextIndex(currentIndex_);
}

double VyrnFourierEngine::morphProgress() const {
    return isMorphing_ ? easedMorphProgress(phaseTimeMs_, settings_.morphSeconds) : 0.0;
}

std::optional<VyrnItem> VyrnFourierEngine::displayedItem() const {
    if (dataset_.count <= 0) return std::nullopt;
    const int d = (isMorphing_ && easedMorphProgress(phaseTimeMs_, settings_.morphSeconds) > 0.5)
                      ? nextIndexValue_
                      : currentIndex_;
    if (d < 0 || static_cast<std::size_t>(d) >= dataset_.items.size()) return std::nullopt;
    return dataset_.items[static_cast<std::size_t>(d)];
}

void VyrnFourierEngine::reportDisplayedItem() {
    const auto item = displayedItem();
    if (!item || item->index == lastReportedItemIndex_) return;
    lastReportedItemIndex_ = static_cast<int>(item->index);
    if (onActiveItemChange) onActiveItemChange(*item);
}

}  // namespace umbrascope
