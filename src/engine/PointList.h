#pragma once

#include <array>

namespace umbrascope::engine {

// Every outline is sampled at this many points, point k at curve parameter 2π·k/kSamples.
inline constexpr int kSamples = 160;

// 160 (x, y) samples of a closed curve, interleaved: x0, y0, x1, y1, …
using PointList = std::array<double, 2 * kSamples>;

}  // namespace umbrascope::engine
