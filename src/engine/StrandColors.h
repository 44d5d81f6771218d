#pragma once

#include <array>

#include "settings/VyrnSettings.h"
#include "shapes/VyrnDataset.h"

namespace umbrascope::engine {

// Strand colours (bound to strand numbers, not roles), eased towards their targets in
// real time so a change of creature, mode or custom colour fades in.
class StrandColors {
public:
    // The fixed brand palette, strands 0, 1, 2.
    static const std::array<RGBColor, 3>& orvelColors();

    // What the colours are read from; indices must be valid whenever the mode is vyrn.
    struct Source {
        const VyrnSettings& settings;
        const VyrnDataset& dataset;
        int currentIndex;
        int nextIndex;
    };

    // The colour strand s should have now, at morph progress m (0 while holding).
    static RGBColor targetStrandRGB(const Source& source, int strand, double m);

    // Moves every strand a fraction 1 − e^(−0.0085·dt) of the way; the first call jumps.
    void stepColors(const Source& source, double dtMs, double m);

    const std::array<RGBColor, 3>& curColors() const { return cur_; }
    bool initialized() const { return initialized_; }

private:
    friend struct EngineTestAccess;

    std::array<RGBColor, 3> cur_ = orvelColors();
    bool initialized_ = false;
};

}  // namespace umbrascope::engine
