/*
 * Blends a tinted span of glow over 32-bit pixels, taking each pixel's coverage from two rows of
 * floats interpolated linearly. The entry point picks an eight-pixel AVX2 loop, built only when
 * the wide-vector macro is set, or a portable loop of fours, then singles. The wide loop hands its
 * remainder to the portable one. All of them keep the same order of arithmetic, so a pixel's
 * result does not depend on which loop reaches it.
 */
#include "render/PixelBlend.h"

#if defined(UMBRASCOPE_WIDE_VECTORS)
#include <immintrin.h>
#endif

namespace umbrascope::render {

namespace {

[[gnu::always_inline]] inline void blendGlowSpanPortable(std::uint32_t* px, const float* a, const float* b, float wy,
                                                         float scale, BlendColor color, int n) {
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        // With a = 100, b = 200 and wy = 0.25 this gives 125; `scale` then brings it to the 0–255
        // coverage the blend expects.
        const F4 lo = load4(a + i), c = lo + wy * (load4(b + i) - lo);
        blendOver4(px + i, c * scale, color);
    }
    for (; i < n; ++i) px[i] = blendOver(px[i], (a[i] + wy * (b[i] - a[i])) * scale, color);
}

#if defined(UMBRASCOPE_WIDE_VECTORS)
// Eight pixels per step in 256-bit registers: the arithmetic of blendOver4, lane for lane (no
// fused multiply-add, so the floats round as they do there).
[[gnu::target("avx2")]] void blendGlowSpanWide(std::uint32_t* px, const float* a, const float* b, float wy, float scale,
                                                BlendColor color, int n) {
    const __m256 w = _mm256_set1_ps(wy), k = _mm256_set1_ps(scale);
    const __m256 top = _mm256_set1_ps(255.0f), half = _mm256_set1_ps(0.5f), none = _mm256_setzero_ps();
    const __m256i zero = _mm256_setzero_si256(), full = _mm256_set1_epi16(255), round = _mm256_set1_epi16(128);
    const __m256i by257 = _mm256_set1_epi16(257);
    const __m256i c = _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(color.pixel)), zero);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 lo = _mm256_loadu_ps(a + i);
        const __m256 v = _mm256_mul_ps(_mm256_add_ps(lo, _mm256_mul_ps(w, _mm256_sub_ps(_mm256_loadu_ps(b + i), lo))), k);
        // Operand order matters: max returns its second operand when v is not-a-number, so such a
        // lane becomes 0. Adding the half makes the truncation below round to nearest.
        const __m256 clamped = _mm256_add_ps(_mm256_min_ps(_mm256_max_ps(v, none), top), half);
        // Per 128-bit half (pixels 0–3 and 4–7), each level spread over its pixel's channels.
        const __m256i s32 = _mm256_cvttps_epi32(clamped);
        const __m256i s16 = _mm256_packs_epi32(s32, s32);
        const __m256i sPair = _mm256_unpacklo_epi16(s16, s16);
        const __m256i sLo = _mm256_unpacklo_epi32(sPair, sPair);
        const __m256i sHi = _mm256_unpackhi_epi32(sPair, sPair);
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(px + i));
        const __m256i dLo = _mm256_unpacklo_epi8(d, zero), dHi = _mm256_unpackhi_epi8(d, zero);
        // For c = 200, s = 128, d = 100: 25600 + 12700 + 128 = 38428, and (38428 · 257) >> 16 =
        // 150.
        const __m256i tLo = _mm256_add_epi16(
            _mm256_add_epi16(_mm256_mullo_epi16(c, sLo), _mm256_mullo_epi16(dLo, _mm256_sub_epi16(full, sLo))), round);
        const __m256i tHi = _mm256_add_epi16(
            _mm256_add_epi16(_mm256_mullo_epi16(c, sHi), _mm256_mullo_epi16(dHi, _mm256_sub_epi16(full, sHi))), round);
        // The high multiply must be unsigned, as sums can pass 32767. Packing works within 128-bit
        // halves, as the unpacking did, so pixels return to their order without a permute.
        const __m256i out = _mm256_packus_epi16(_mm256_mulhi_epu16(tLo, by257), _mm256_mulhi_epu16(tHi, by257));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(px + i), out);
    }
    // At most seven pixels remain: a span of 13 goes as 8, 4 and 1.
    blendGlowSpanPortable(px + i, a + i, b + i, wy, scale, color, n - i);
}
#endif

}  // namespace

void blendGlowSpan(std::uint32_t* px, const float* a, const float* b, float wy, float scale, BlendColor color, int n) {
#if defined(UMBRASCOPE_WIDE_VECTORS)
    // AVX2 instructions fault on a processor without them, so the wide form is called only behind
    // this test.
    if (kWideVectors) {
        blendGlowSpanWide(px, a, b, wy, scale, color, n);
        return;
    }
#endif
    blendGlowSpanPortable(px, a, b, wy, scale, color, n);
}

}  // namespace umbrascope::render
