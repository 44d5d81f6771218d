/*
 * Hands tests references to the parts inside an engine and forwards calls to its internal steps.
 * Nothing is copied or stored here, so a returned reference is good only while its engine lives.
 * Access goes in two hops: motion() or colors() first yields a part, which freeStrand(), noises()
 * or curColors() then opens further.
 */
#pragma once

#include "engine/VyrnFourierEngine.h"

namespace umbrascope::engine {

// Reaches engine state that only the timeline changes, so each concern can be tested alone.
struct EngineTestAccess {
    static engine::Sequencer& sequencer(VyrnFourierEngine& e) { return e.sequencer_; }
    static engine::ShapeCache& shapes(VyrnFourierEngine& e) { return e.shapeCache_; }
    static engine::OrganicMotion& motion(VyrnFourierEngine& e) { return e.motion_; }
    static engine::StrandColors& colors(VyrnFourierEngine& e) { return e.colors_; }
    static engine::FreeStrand& freeStrand(engine::OrganicMotion& m) { return m.free_; }
    static std::array<engine::NoiseChannel, 3>& noises(engine::OrganicMotion& m) { return m.noises_; }
    static std::array<RGBColor, 3>& curColors(engine::StrandColors& c) { return c.cur_; }
    static const std::array<int, 3>& shifts(const VyrnFourierEngine& e) { return e.shifts_; }
    static double saveAccumMs(const VyrnFourierEngine& e) { return e.saveAccumMs_; }
    // Writes just these two fields; the stage, indices and shifts stay as they were, so set those
    // separately when a test depends on them.
    static void setMorph(VyrnFourierEngine& e, bool morphing, double phaseTimeMs) {
        e.isMorphing_ = morphing;
        e.phaseTimeMs_ = phaseTimeMs;
    }
    // No range check here: the caller picks indices that fit the library.
    static void setIndices(VyrnFourierEngine& e, int current, int next) {
        e.currentIndex_ = current;
        e.nextIndexValue_ = next;
    }
    static void setStage(VyrnFourierEngine& e, int stage) { e.stage_ = stage; }
    static void setTime(VyrnFourierEngine& e, double timeMs) { e.timeMs_ = timeMs; }
    static int pickInitialIndex(VyrnFourierEngine& e) { return e.pickInitialIndex(); }
    static void pushHistory(VyrnFourierEngine& e, int i) { e.pushHistory(i); }
    static void report(VyrnFourierEngine& e) { e.reportDisplayedItem(); }
    static void computeShifts(VyrnFourierEngine& e) { e.computeShifts(); }
};

}  // namespace umbrascope::engine
