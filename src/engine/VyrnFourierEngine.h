#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "engine/Canvas2D.h"
#include "engine/EngineTuning.h"
#include "engine/RandomSource.h"
#include "engine/FrameRenderer.h"
#include "engine/OrganicMotion.h"
#include "engine/Sequencer.h"
#include "engine/ShapeCache.h"
#include "engine/StrandColors.h"
#include "platform/Result.h"
#include "settings/VyrnPlaybackState.h"
#include "settings/VyrnSettings.h"
#include "shapes/VyrnDataset.h"

namespace umbrascope {

namespace engine {

struct EngineTestAccess;

// Where an engine resumes from and saves its position to.
struct PlaybackStore {
    std::function<std::optional<VyrnPlaybackState>()> load;
    std::function<void(const VyrnPlaybackState&)> save;

    // The user's saved position, shared with the previews and the screen-saver module. A save
    // that fails is handed to onFailedSave, when given.
    static PlaybackStore user(std::function<void(const Error&)> onFailedSave = {});
    // Reads nothing and writes nothing: for tools and tests that must leave the user's
    // position alone.
    static PlaybackStore none() { return {}; }
};

// What an engine draws on besides the library and the settings. Nothing is read or saved
// unless a playback store is given: the programs pass PlaybackStore::user().
struct EngineOptions {
    UniformSource random = systemUniformSource();
    PlaybackStore playback = PlaybackStore::none();
};

}  // namespace engine

// The animation of one drawing surface: holds a creature's outline, morphs it into the
// next, moves the free strand and the noise, eases the colours and paints frames.
// Never reads a clock: its owner passes elapsed time to step. Main thread only.
class VyrnFourierEngine {
public:
    // The dataset must outlive the engine (the shared library lives for the process).
    VyrnFourierEngine(const VyrnDataset& dataset, VyrnSettings settings, engine::EngineOptions options = {});

    // Advances by dtMs of real time (clamped to 0 … 100 ms).
    void step(double dtMs);
    // Paints one frame of width × height surface units.
    void draw(engine::Canvas2D& canvas, double width, double height);
    // Starts a full morph to library index `index` now; out-of-range indices are ignored.
    void jumpTo(int index);
    void updateSettings(const VyrnSettings& settings);

    bool isPaused = false;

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
    const VyrnDataset& dataset() const { return dataset_; }
    const VyrnDataset::Pool& pool() const { return sequencer_.pool; }
    double timeMs() const { return timeMs_; }
    double phaseTimeMs() const { return phaseTimeMs_; }
    int stage() const { return stage_; }

    // Eased morph progress e(p) in [0, 1]; 0 while holding.
    double morphProgress() const;

    // The position as it would be saved now.
    VyrnPlaybackState playbackState() const;

    // The cyclic even offset that best lays outline b onto outline a (smaller offset on ties).
    static int bestShift(const engine::PointList& a, const engine::PointList& b);

private:
    friend struct engine::EngineTestAccess;

    int pickInitialIndex() const { return sequencer_.pickInitialIndex(); }
    void pushHistory(int index) { sequencer_.pushHistory(index); }
    // Calls onActiveItemChange when the displayed creature differs from the last one reported.
    void reportDisplayedItem();
    void computeShifts();
    void persistState();
    void completeMorph();
    void stepColors(double dtMs);
    bool hasCreatures() const { return dataset_.count > 0; }

    // Declaration order is construction order: the saved position is read, and the clock
    // drawn, before the motion draws its random terms.
    const VyrnDataset& dataset_;
    VyrnSettings settings_;
    engine::PlaybackStore playback_;
    engine::UniformSource random_;
    engine::Sequencer sequencer_;
    engine::ShapeCache shapeCache_;
    std::optional<VyrnPlaybackState> saved_;
    double timeMs_ = 0;
    engine::OrganicMotion motion_;
    engine::StrandColors colors_;
    engine::FrameRenderer renderer_;

    int stage_ = 0;
    int currentIndex_ = 0;
    int nextIndexValue_ = 0;
    bool isMorphing_ = false;
    double phaseTimeMs_ = 0;
    std::array<int, 3> shifts_{};
    double saveAccumMs_ = 0;
    int lastReportedItemIndex_ = -1;
};

// Eased progress of a morph phaseTimeMs into a morph of morphSeconds (floor 100 ms).
namespace engine {
double easedMorphProgress(double phaseTimeMs, double morphSeconds);
}

}  // namespace umbrascope
