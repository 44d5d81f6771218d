/*
 * Works out each strand's target colour from the settings and the creatures in play, then eases
 * the displayed colours towards it. Custom and orvel modes have fixed targets, while vyrn mode
 * blends the current creature's colours into the next one's by morph progress. Easing runs on top
 * of that blend, so displayed colours trail a moving target.
 */
#include "engine/StrandColors.h"

#include <cmath>

namespace umbrascope::engine {

namespace {

RGBColor mix(const RGBColor& a, const RGBColor& b, double t) {
    return {a.r + t * (b.r - a.r), a.g + t * (b.g - a.g), a.b + t * (b.b - a.b)};
}

// Falls back to black rather than reading past an inconsistent library's items.
RGBColor itemColor(const VyrnDataset& d, int index, bool second) {
    if (index < 0 || static_cast<std::size_t>(index) >= d.items.size()) return {};
    const VyrnItem& item = d.items[static_cast<std::size_t>(index)];
    return second ? item.c2 : item.c1;
}

}  // namespace

const std::array<RGBColor, 3>& StrandColors::orvelColors() {
    static const std::array<RGBColor, 3> palette{{{255, 84, 0}, {255, 255, 255}, {255, 176, 0}}};
    return palette;
}

RGBColor StrandColors::targetStrandRGB(const Source& source, int strand, double m) {
    const VyrnSettings& s = source.settings;
    switch (s.colorMode) {
        case ColorMode::custom:
            return strand == 0 ? s.customStrand1 : strand == 1 ? s.customStrand2 : s.customStrand3;
        case ColorMode::orvel:
            return orvelColors()[static_cast<std::size_t>(strand)];
        case ColorMode::vyrn:
            break;
    }
    if (strand == 1) return {255, 255, 255};
    const bool second = strand == 2;
    const RGBColor current = itemColor(source.dataset, source.currentIndex, second);
    // The negated test also sends a NaN progress to the current creature's colour.
    if (!(m > 0)) return current;
    return mix(current, itemColor(source.dataset, source.nextIndex, second), m);
}

void StrandColors::stepColors(const Source& source, double dtMs, double m) {
    // The exponential makes easing independent of frame rate: for a fixed target, two 8 ms steps
    // end where one 16 ms step does. A 16.7 ms frame covers about 13% of the remaining distance.
    const double k = initialized_ ? 1 - std::exp(-0.0085 * dtMs) : 1.0;
    for (int s = 0; s < 3; ++s) {
        RGBColor& c = cur_[static_cast<std::size_t>(s)];
        const RGBColor target = targetStrandRGB(source, s, m);
        c = initialized_ ? mix(c, target, k) : target;
    }
    initialized_ = true;
}

}  // namespace umbrascope::engine
