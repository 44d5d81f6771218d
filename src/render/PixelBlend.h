#pragma once

#include <algorithm>
#include <cstdint>

#include "render/Simd.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace umbrascope::render {

// An opaque colour to blend with, as its 8-bit channels in a 32-bit pixel's order, alpha 255.
struct BlendColor {
    std::uint32_t pixel = 0xff000000u;
    // r, g, b on 0–1.
    static BlendColor of(float r, float g, float b) {
        // Not-a-number reads as 0.
        const auto to8 = [](float c) { return static_cast<std::uint32_t>((c > 0 ? (c < 1 ? c : 1.0f) : 0.0f) * 255.0f + 0.5f); };
        return {0xff000000u | (to8(r) << 16) | (to8(g) << 8) | to8(b)};
    }
};

// Coverage 0–255 as a whole level, the way every blend below rounds it.
[[gnu::always_inline]] inline std::uint32_t coverageLevel(float sa) {
    // Not-a-number reads as nothing, as the vector form's min and max make it.
    return static_cast<std::uint32_t>((sa > 0 ? (sa < 255 ? sa : 255.0f) : 0.0f) + 0.5f);
}

// Source-over of `color` at coverage sa (0–255) onto a premultiplied or opaque 32-bit pixel:
// every channel becomes (color · s + d · (255 − s)) / 255, rounded, with s the coverage's
// level. Integer arithmetic throughout, so the vector form below gives the same pixels; an
// opaque target's alpha stays 255 by the formula.
[[gnu::always_inline]] inline std::uint32_t blendOver(std::uint32_t d, float sa, BlendColor color) {
    const std::uint32_t s = coverageLevel(sa), keep = 255 - s;
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        std::uint32_t t = ((color.pixel >> shift) & 0xffu) * s + ((d >> shift) & 0xffu) * keep + 128;
        t = (t + (t >> 8)) >> 8;
        out |= t << shift;
    }
    return out;
}

// blendOver on four pixels at once, in 16-bit lanes. A lane of zero coverage keeps its pixel.
[[gnu::always_inline]] inline void blendOver4(std::uint32_t* p, F4 sa, BlendColor color) {
#if defined(__SSE2__)
    // Levels 0–255, one per pixel, spread over that pixel's four channel lanes.
    const F4 clamped = vmin(vmax(sa, F4{}), F4{} + 255.0f) + 0.5f;
    const __m128i s32 = _mm_cvttps_epi32(clamped);
    const __m128i s16 = _mm_packs_epi32(s32, s32);        // s0 s1 s2 s3 s0 s1 s2 s3
    const __m128i sPair = _mm_unpacklo_epi16(s16, s16);   // s0 s0 s1 s1 s2 s2 s3 s3
    const __m128i sLo = _mm_unpacklo_epi32(sPair, sPair);  // s0 ×4, s1 ×4
    const __m128i sHi = _mm_unpackhi_epi32(sPair, sPair);  // s2 ×4, s3 ×4
    const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(255), half = _mm_set1_epi16(128);
    const __m128i c = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(color.pixel)), zero);
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i by257 = _mm_set1_epi16(257);
    const auto mix = [&](__m128i dd, __m128i s) {
        // At most 255 · 255 + 128: within 16 bits, unsigned. (t · 257) >> 16 is the scalar
        // form's (t + (t >> 8)) >> 8 for every such t, in one multiply.
        const __m128i t = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(c, s), _mm_mullo_epi16(dd, _mm_sub_epi16(full, s))), half);
        return _mm_mulhi_epu16(t, by257);
    };
    const __m128i out = _mm_packus_epi16(mix(_mm_unpacklo_epi8(d, zero), sLo), mix(_mm_unpackhi_epi8(d, zero), sHi));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), out);
#else
    for (int i = 0; i < 4; ++i) p[i] = blendOver(p[i], sa[i], color);
#endif
}

// A glow's span: pixels px[0, n) blend the glow interpolated between two rows of values,
// (a + wy · (b − a)) · scale, as blendOver would, pixel for pixel; with the widest vectors the
// processor has.
void blendGlowSpan(std::uint32_t* px, const float* a, const float* b, float wy, float scale, BlendColor color, int n);

}  // namespace umbrascope::render
