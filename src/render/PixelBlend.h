#pragma once

#include <algorithm>
#include <cstdint>

namespace umbrascope::render {

// Source-over of colour (r, g, b on 0–255) at coverage sa (0–255) onto a premultiplied or
// opaque 32-bit pixel, rounded to the nearest level. Branch-free so the callers' loops
// vectorise; an opaque target's alpha stays 255 by the formula.
[[gnu::always_inline]] inline std::uint32_t blendOver(std::uint32_t d, float sa, float r, float g, float b) {
    const float keep = 1.0f - sa * (1.0f / 255.0f);
    const float a = sa + static_cast<float>(d >> 24) * keep + 0.5f;
    const float rr = sa * r + static_cast<float>((d >> 16) & 0xffu) * keep + 0.5f;
    const float gg = sa * g + static_cast<float>((d >> 8) & 0xffu) * keep + 0.5f;
    const float bb = sa * b + static_cast<float>(d & 0xffu) * keep + 0.5f;
    const auto to8 = [](float c) { return static_cast<std::uint32_t>(static_cast<int>(std::min(c, 255.0f))); };
    return (to8(a) << 24) | (to8(rr) << 16) | (to8(gg) << 8) | to8(bb);
}

}  // namespace umbrascope::render
