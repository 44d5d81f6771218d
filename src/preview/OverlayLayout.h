#pragma once

#include <cstdint>
#include <string>

#include "settings/VyrnSettings.h"

namespace umbrascope::preview {

// Sizes of the name badge and clock, derived from the view's size on every draw.
struct OverlayMetrics {
    bool visible = false;  // no overlay on views under 120 points in either direction
    double margin = 0;
    double fontScale = 0;
    bool operator==(const OverlayMetrics&) const = default;
};

OverlayMetrics overlayMetrics(double width, double height);

struct OverlayPoint {
    double x = 0;
    double y = 0;
    bool operator==(const OverlayPoint&) const = default;
};

// Top-left corner of a badge of bw × bh in a view of width × height.
OverlayPoint badgeOrigin(HudPosition position, double width, double height, double margin, double bw, double bh);

// Top-left corner of a clock text cw wide: top-right, or top-left when the badge is there.
OverlayPoint clockOrigin(HudPosition position, double width, double margin, double cw);

// "#0025" and the two spaces that separate it from the name.
std::string badgeNumberText(std::int64_t id);

}  // namespace umbrascope::preview
