#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "engine/RandomSource.h"
#include "engine/VyrnSequencer.h"
#include "engine/VyrnShapeCache.h"
#include "settings/VyrnSettings.h"
#include "shapes/VyrnDataset.h"

namespace umbrascope {

// What an engine draws on besides the library and the settings.
struct EngineOptions {
    UniformSource random = systemUniformSource();
};

// The animation of one drawing surface: holds a creature's outline, morphs it into the
// next, and reports which creature is on screen. Never reads a clock; main thread only.
class VyrnFourierEngine {
public:
    // The dataset must outlive the engine (the shared library lives for the process).
    VyrnFourierEngine(const VyrnDataset& dataset, VyrnSettings settings, EngineOptions options = {});

    int computeNextIndex(int from) const { return sequencer_.computeNextIndex(from); }
    // In random order this retraces (and consumes) the history.
    int computePrevIndex(int from) { return sequencer_.computePrevIndex(from); }

    // The creature considered on screen: the next one once a morph is past its midpoint.
    std::optional<VyrnItem> displayedItem() const;

    // Called synchronously from step and jumpTo whenever the displayed creature changes.
    std::function<void(const VyrnItem&)> onActiveItemChange;

    int currentIndex() const { return currentIndex_; }
    int nextIndexValue() const { return nextIndexValue_; }
    bool isMorphing() const { return isMorphing_; }
    const VyrnSettings& settings() const { return settings_; }
    const VyrnDataset::Pool& pool() const { return sequencer_.pool; }

    // Eased morph progress e(p) in [0, 1]; 0 while holding.
    double morphProgress() const;

private:
    friend struct VyrnEngineTestAccess;

    int pickInitialIndex() const { return sequencer_.pickInitialIndex(); }
    void pushHistory(int index) { sequencer_.pushHistory(index); }
    // Calls onActiveItemChange when the displayed creature differs from the last one reported.
    void reportDisplayedItem();

    const VyrnDataset& dataset_;
    VyrnSettings settings_;
    VyrnSequencer sequencer_;
    VyrnShapeCache shapeCache_;

    double timeMs_ = 0;
    int stage_ = 0;
    int currentIndex_ = 0;
    int nextIndexValue_ = 0;
    bool isMorphing_ = false;
    double phaseTimeMs_ = 0;
    int lastReportedItemIndex_ = -1;
};

// Eased progress of a morph phaseTimeMs into a morph of morphSeconds (floor 100 ms).
double easedMorphProgress(double phaseTimeMs, double morphSeconds);

}  // namespace umbrascope
