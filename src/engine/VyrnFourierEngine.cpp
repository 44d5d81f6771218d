/*
 * Runs the cycle of holding one creature and morphing into the next. Each step advances the
 * clocks, moves the free strand, switches phase when its time is up, saves the position, eases the
 * colours and reports a change of displayed creature. Draw combines that state with cached
 * outlines and refreshed noise, without advancing time. The three strands swap roles through
 * stage_, which moves on by one with each completed morph, and shifts_ holds the sample offsets
 * that align their outlines.
 */
#include "engine/VyrnFourierEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "settings/VyrnStatePersistence.h"

using umbrascope::engine::Canvas2D;
using umbrascope::engine::EngineOptions;
using umbrascope::engine::FrameRenderer;
using umbrascope::engine::PlaybackStore;
using umbrascope::engine::PointList;
using umbrascope::engine::StrandRole;
using umbrascope::engine::UniformSource;
using umbrascope::engine::easedMorphProgress;
using umbrascope::engine::kHoldFloorMs;
using umbrascope::engine::kJumpCompletesMorphMs;
using umbrascope::engine::kMaxStepMs;
using umbrascope::engine::kMorphFloorMs;
using umbrascope::engine::kSamples;
using umbrascope::engine::kSaveIntervalMs;
using umbrascope::engine::strandRole;

namespace umbrascope {

namespace {

std::optional<VyrnPlaybackState> loadSaved(const PlaybackStore& store) {
    return store.load ? store.load() : std::nullopt;
}

// Without a usable saved clock the animation starts at a random point in its first minute. A
// finite saved clock consumes no random draw, which matters to a pinned source.
double initialTime(const std::optional<VyrnPlaybackState>& saved, const UniformSource& random) {
    if (saved && std::isfinite(saved->timeMs)) return saved->timeMs;
    return random() * 60000.0;
}

std::optional<double> savedDriftU(const std::optional<VyrnPlaybackState>& saved) {
    if (!saved) return std::nullopt;
    return saved->driftU;
}

// C++ remainders keep the sign of the dividend, so adding 3 is needed for negatives: -1 gives (-1
// + 3) % 3 = 2.
int mod3(std::int64_t v) { return static_cast<int>(((v % 3) + 3) % 3); }

}  // namespace

namespace engine {

// A half cosine starts and ends with zero slope. 500 ms into a 2 s morph, p = 0.25 and the result
// is 0.5 - 0.5·cos(45°), about 0.146. Capping p at 1 holds the end value instead of swinging back.
double easedMorphProgress(double phaseTimeMs, double morphSeconds) {
    const double p = phaseTimeMs / std::max(morphSeconds * 1000.0, kMorphFloorMs);
    if (!(p >= 0)) return 0;  // negative or NaN
    return 0.5 - 0.5 * std::cos(std::min(p, 1.0) * std::numbers::pi);
}

}  // namespace engine

VyrnFourierEngine::VyrnFourierEngine(const VyrnDataset& dataset, VyrnSettings settings, EngineOptions options)
    : dataset_(dataset),
      settings_(std::move(settings)),
      playback_(std::move(options.playback)),
      random_(std::move(options.random)),
      sequencer_(random_),
      shapeCache_(dataset),
      saved_(loadSaved(playback_)),
      timeMs_(initialTime(saved_, random_)),
      motion_(random_, savedDriftU(saved_)) {
    sequencer_.order = settings_.order;
    sequencer_.pool = dataset_.buildPool(settings_.poolMode, settings_.selectedGenerations);
    // The member exists so that the clock and motion initialisers can share one load; from here on
    // the local copy is used. Moving from an optional leaves it engaged, hence the reset.
    const std::optional<VyrnPlaybackState> saved = std::move(saved_);
    saved_.reset();
    if (!hasCreatures()) return;

    // The range test comes first, so a 64-bit saved value is known to fit before it is looked up
    // or narrowed to int.
    const auto valid = [&](std::int64_t i) { return i >= 0 && i < dataset_.count && sequencer_.pool.contains(i); };
    if (saved && valid(saved->currentIndex)) {
        currentIndex_ = static_cast<int>(saved->currentIndex);
        // A saved target that is no longer valid is replaced on its own, without giving up the
        // saved current creature.
        nextIndexValue_ = valid(saved->nextIndex) ? static_cast<int>(saved->nextIndex) : computeNextIndex(currentIndex_);
        stage_ = mod3(saved->stage);
        isMorphing_ = saved->isMorphing;
        phaseTimeMs_ = (saved->phaseTimeMs >= 0 && std::isfinite(saved->phaseTimeMs)) ? saved->phaseTimeMs : 0;
    } else {
        currentIndex_ = pickInitialIndex();
        nextIndexValue_ = computeNextIndex(currentIndex_);
    }

    // Zero elapsed time still computes the free curve. This must precede computeShifts, which
    // aligns two of the strands against that curve.
    motion_.updateFree(0, timeMs_, FrameRenderer::drawnLook(settings_).ripple);
    if (isMorphing_) computeShifts();
    // The first call jumps straight to the targets, so the elapsed time passed here has no effect.
    stepColors(16.7);
}

double VyrnFourierEngine::morphProgress() const {
    return isMorphing_ ? easedMorphProgress(phaseTimeMs_, settings_.morphSeconds) : 0.0;
}

void VyrnFourierEngine::step(double dtMs) {
    if (!hasCreatures()) return;
    // NaN counts as no time at all.
    const double dt = dtMs > 0 ? std::min(dtMs, kMaxStepMs) : 0.0;
    // A negative or non-finite speed would run the clock backwards or poison it: stand still.
    const double speed = (settings_.speed > 0 && std::isfinite(settings_.speed)) ? settings_.speed : 0.0;
    double a = isPaused ? 0.0 : dt * speed;
    // A huge finite speed can still overflow the product to infinity, which would ruin both clocks
    // for good.
    if (!std::isfinite(a)) a = 0;
    timeMs_ += a;
    phaseTimeMs_ += a;
    motion_.updateFree(a, timeMs_, FrameRenderer::drawnLook(settings_).ripple);
    // Counts real time, so periodic saves keep their pace at any speed and go on while paused.
    saveAccumMs_ += dt;

    bool saved = false;
    if (!isMorphing_) {
        if (!isPaused && phaseTimeMs_ >= std::max(settings_.holdSeconds * 1000.0, kHoldFloorMs)) {
            isMorphing_ = true;
            phaseTimeMs_ = 0;
            computeShifts();
            persistState();
            saveAccumMs_ = 0;
            saved = true;
        }
    } else if (phaseTimeMs_ >= std::max(settings_.morphSeconds * 1000.0, kMorphFloorMs)) {
        // Completion has to come first: it makes the target the current creature, from which the
        // following one is then computed.
        completeMorph();
        nextIndexValue_ = computeNextIndex(currentIndex_);
        isMorphing_ = false;
        phaseTimeMs_ = 0;
        persistState();
        saveAccumMs_ = 0;
        saved = true;
    }
    if (!saved && saveAccumMs_ >= kSaveIntervalMs) {
        persistState();
        saveAccumMs_ = 0;
    }

    // Runs on real time after any phase change, so colours keep easing while paused and use the
    // indices just set.
    stepColors(dt);
    reportDisplayedItem();
}

// The creature being left must enter the history before its index is overwritten. The caller sets
// the new target and phase.
void VyrnFourierEngine::completeMorph() {
    pushHistory(currentIndex_);
    stage_ = (stage_ + 1) % 3;
    currentIndex_ = nextIndexValue_;
}

void VyrnFourierEngine::jumpTo(int index) {
    if (index < 0 || index >= dataset_.count) return;
    // A morph that has run long enough counts as arrived, so the jump departs from its target; an
    // earlier one departs from the old creature. isMorphing_ stays true, so the block below runs
    // either way.
    if (isMorphing_ && phaseTimeMs_ >= kJumpCompletesMorphMs) completeMorph();
    if (index != currentIndex_ || isMorphing_) {
        nextIndexValue_ = index;
        isMorphing_ = true;
        phaseTimeMs_ = 0;
        computeShifts();
        persistState();
    }
    reportDisplayedItem();
}

void VyrnFourierEngine::updateSettings(const VyrnSettings& s) {
    const bool poolChanged = s.poolMode != settings_.poolMode || s.selectedGenerations != settings_.selectedGenerations;
    const bool orderChanged = s.order != settings_.order;
    settings_ = s;
    sequencer_.order = s.order;
    if (!hasCreatures()) return;
    if (poolChanged) {
        sequencer_.pool = dataset_.buildPool(s.poolMode, s.selectedGenerations);
        // The current creature has left the pool, so a full morph leads to a pick from the new
        // one.
        if (!sequencer_.pool.contains(currentIndex_)) {
            jumpTo(pickInitialIndex());
            return;
        }
        if (isMorphing_ && !sequencer_.pool.contains(nextIndexValue_)) {
            jumpTo(computeNextIndex(currentIndex_));
            return;
        }
        nextIndexValue_ = computeNextIndex(currentIndex_);
        return;
    }
    // A running morph keeps its target under a new order; step applies that order when the morph
    // completes.
    if (!orderChanged || isMorphing_) return;
    nextIndexValue_ = computeNextIndex(currentIndex_);
}

// Tries 80 even offsets and compares 40 sample pairs for each by summed squared distance, which is
// 3,200 pairs instead of 25,600 for a full search. If b[k + 10] equals a[k] throughout, the cost
// at offset 10 is zero.
int VyrnFourierEngine::bestShift(const PointList& a, const PointList& b) {
    int best = 0;
    double bestCost = std::numeric_limits<double>::infinity();
    for (int s = 0; s < kSamples; s += 2) {
        double cost = 0;
        for (int k = 0; k < kSamples; k += 4) {
            const auto ka = static_cast<std::size_t>(k);
            const auto kb = static_cast<std::size_t>((k + s) % kSamples);
            const double dx = a[2 * ka] - b[2 * kb];
            const double dy = a[2 * ka + 1] - b[2 * kb + 1];
            cost += dx * dx + dy * dy;
        }
        // The first candidate always counts, even when a NaN made every cost incomparable.
        if (s == 0 || cost < bestCost) {
            best = s;
            bestCost = cost;
        }
    }
    return best;
}

// Aligns each strand's start outline with its end outline, and the role decides the pair: main
// goes from current to next, echo from current to the free curve, free from that curve to next.
// Both indices, the stage and the free curve must be up to date before the call.
void VyrnFourierEngine::computeShifts() {
    // Owning this pointer keeps the outline alive if the second lookup evicts it from the cache.
    const auto current = shapeCache_.getShape(currentIndex_);
    const auto next = shapeCache_.getShape(nextIndexValue_);
    const PointList& f = motion_.freeStrand().buf;
    for (int i = 0; i < 3; ++i) {
        int shift = 0;
        switch (strandRole(i, stage_)) {
            case StrandRole::main: shift = bestShift(current->full, next->full); break;
            case StrandRole::echo: shift = bestShift(current->full, f); break;
            case StrandRole::free: shift = bestShift(f, next->full); break;
        }
        shifts_[static_cast<std::size_t>(i)] = shift;
    }
}

VyrnPlaybackState VyrnFourierEngine::playbackState() const {
    return {currentIndex_, nextIndexValue_, stage_ % 3, isMorphing_, phaseTimeMs_, timeMs_, motion_.freeStrand().driftU};
}

void VyrnFourierEngine::persistState() {
    if (playback_.save) playback_.save(playbackState());
}

void VyrnFourierEngine::stepColors(double dtMs) {
    colors_.stepColors({settings_, dataset_, currentIndex_, nextIndexValue_}, dtMs, morphProgress());
}

void VyrnFourierEngine::draw(Canvas2D& canvas, double width, double height) {
    renderer_.drawBackground(canvas, width, height, settings_);
    // The background is painted even for an empty library or a tiny surface. The negated
    // comparisons reject NaN sizes too.
    if (!hasCreatures() || !(width > 1) || !(height > 1)) return;
    const double m = morphProgress();
    motion_.updateNoise(m, timeMs_, FrameRenderer::drawnLook(settings_).noise);
    const auto current = shapeCache_.getShape(currentIndex_);
    // At zero progress the current outline stands in for both ends, so holding never synthesises
    // the next creature's.
    const auto next = m > 0 ? shapeCache_.getShape(nextIndexValue_) : current;
    renderer_.drawStrands(canvas, width, height,
                          {settings_, timeMs_, stage_, m, *current, *next, shifts_, motion_.noises(),
                           motion_.freeStrand(), colors_.curColors()});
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
    // Recorded before the callback runs, so a callback that calls jumpTo does not get the same
    // creature reported again.
    lastReportedItemIndex_ = static_cast<int>(item->index);
    if (onActiveItemChange) onActiveItemChange(*item);
}

namespace engine {

// Wraps saving so that a failure goes to the handler, which the closure owns; without a handler
// the error is dropped and playback carries on.
PlaybackStore PlaybackStore::user(std::function<void(const Error&)> onFailedSave) {
    return {&VyrnStatePersistence::load, [onFailedSave = std::move(onFailedSave)](const VyrnPlaybackState& state) {
                auto saved = VyrnStatePersistence::save(state);
                if (!saved && onFailedSave) onFailedSave(saved.error());
            }};
}

}  // namespace engine

}  // namespace umbrascope
