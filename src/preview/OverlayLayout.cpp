/*
 * Pure layout arithmetic: overlayMetrics turns the view's size into a margin and font scale, and
 * the origin functions place boxes with a margin of that kind.
 */
#include "preview/OverlayLayout.h"

#include <algorithm>
#include <cstdio>

namespace umbrascope::preview {

OverlayMetrics overlayMetrics(double width, double height) {
    const double side = std::min(width, height);
    // Negated so that a NaN side also gives the hidden default.
    if (!(side >= 120)) return {};
    // A side of 720 gives a margin of 28.8 and scale 1; a side of 400 is held at 16 and 0.75.
    return {true, std::max(std::min(side * 0.04, 42.0), 16.0), std::max(std::min(side / 720.0, 1.35), 0.75)};
}

OverlayPoint badgeOrigin(HudPosition position, double width, double height, double margin, double bw, double bh) {
    switch (position) {
        case HudPosition::topLeft:
            return {margin, margin};
        case HudPosition::bottomLeft:
            return {margin, height - margin - bh};
        case HudPosition::bottomCenter:
            return {(width - bw) / 2, height - margin - bh};
        case HudPosition::topRight:
            return {width - margin - bw, margin};
    }
    return {margin, margin};
}

OverlayPoint clockOrigin(HudPosition position, double width, double margin, double cw) {
    return {position == HudPosition::topRight ? margin : width - margin - cw, margin};
}

std::string badgeNumberText(std::int64_t id) {
    char buffer[32];
    // Longer ids widen past four digits; even the longest 64-bit value fits the buffer.
    std::snprintf(buffer, sizeof buffer, "#%04lld  ", static_cast<long long>(id));
    return buffer;
}

}  // namespace umbrascope::preview
