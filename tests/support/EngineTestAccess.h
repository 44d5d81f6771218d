#pragma once

#include "engine/VyrnFourierEngine.h"

namespace umbrascope {

// Reaches engine state that only the timeline changes, so sequencing can be tested alone.
struct VyrnEngineTestAccess {
    static VyrnSequencer& sequencer(VyrnFourierEngine& e) { return e.sequencer_; }
    static VyrnShapeCache& shapes(VyrnFourierEngine& e) { return e.shapeCache_; }
    static void setMorph(VyrnFourierEngine& e, bool morphing, double phaseTimeMs) {
        e.isMorphing_ = morphing;
        e.phaseTimeMs_ = phaseTimeMs;
    }
    static void setIndices(VyrnFourierEngine& e, int current, int next) {
        e.currentIndex_ = current;
        e.nextIndexValue_ = next;
    }
    static int pickInitialIndex(VyrnFourierEngine& e) { return e.pickInitialIndex(); }
    static void pushHistory(VyrnFourierEngine& e, int i) { e.pushHistory(i); }
    static void report(VyrnFourierEngine& e) { e.reportDisplayedItem(); }
};

}  // namespace umbrascope
