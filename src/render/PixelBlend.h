#pragma once

#include <algorithm>
#include <cstdint>

#include "render/Simd.h"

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

// blendOver on four pixels at once, with the same rounding. A lane of zero coverage keeps its
// pixel exactly.
[[gnu::always_inline]] inline void blendOver4(std::uint32_t* p, F4 sa, F4 r, F4 g, F4 b) {
    U4 d;
    std::memcpy(&d, p, sizeof d);
    const U4 byte = U4{} + 0xffu;
    const auto channel = [&](int shift) { return __builtin_convertvector(reinterpret_cast<I4>((d >> shift) & byte), F4); };
    const F4 keep = 1.0f - sa * (1.0f / 255.0f);
    const F4 half = F4{} + 0.5f, top = F4{} + 255.0f;
    const auto to8 = [&](F4 c) { return reinterpret_cast<U4>(__builtin_convertvector(vmin(c, top), I4)); };
    const U4 a = to8(sa + channel(24) * keep + half);
    const U4 rr = to8(sa * r + channel(16) * keep + half);
    const U4 gg = to8(sa * g + channel(8) * keep + half);
    const U4 bb = to8(sa * b + channel(0) * keep + half);
    const U4 out = (a << 24) | (rr << 16) | (gg << 8) | bb;
    std::memcpy(p, &out, sizeof out);
}

}  // namespace umbrascope::render
