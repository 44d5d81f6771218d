#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#endif

namespace umbrascope::render {

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Loops that have a form in 256-bit vectors, for processors with AVX2, take it when
// kWideVectors is set.
#define UMBRASCOPE_WIDE_VECTORS 1
// Asked once, with the explicit init: it may be read during static initialisation, before the
// processor model is set up.
inline const bool kWideVectors = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
#endif

// Four floats in one register; GCC and Clang map this to SSE or NEON.
using F4 = float __attribute__((vector_size(16)));
using I4 = std::int32_t __attribute__((vector_size(16)));
using U4 = std::uint32_t __attribute__((vector_size(16)));

[[gnu::always_inline]] inline F4 load4(const float* p) {
    F4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

[[gnu::always_inline]] inline void store4(float* p, F4 v) { std::memcpy(p, &v, sizeof v); }

// a where the mask (all ones or all zeros per lane, as comparisons give) is set, else b.
[[gnu::always_inline]] inline F4 select(I4 mask, F4 a, F4 b) {
    return reinterpret_cast<F4>((reinterpret_cast<I4>(a) & mask) | (reinterpret_cast<I4>(b) & ~mask));
}

[[gnu::always_inline]] inline F4 vmax(F4 a, F4 b) {
#if defined(__SSE2__)
    return _mm_max_ps(a, b);
#elif defined(__ARM_NEON)
    return vmaxq_f32(a, b);
#else
    return select(a > b, a, b);
#endif
}

[[gnu::always_inline]] inline F4 vmin(F4 a, F4 b) {
#if defined(__SSE2__)
    return _mm_min_ps(a, b);
#elif defined(__ARM_NEON)
    return vminq_f32(a, b);
#else
    return select(a < b, a, b);
#endif
}

[[gnu::always_inline]] inline F4 vsqrt(F4 a) {
#if defined(__SSE2__)
    return _mm_sqrt_ps(a);
#elif defined(__ARM_NEON) && defined(__aarch64__)
    return vsqrtq_f32(a);
#else
    return F4{std::sqrt(a[0]), std::sqrt(a[1]), std::sqrt(a[2]), std::sqrt(a[3])};
#endif
}

// True when any lane is above zero.
[[gnu::always_inline]] inline bool anyPositive(F4 a) {
#if defined(__SSE2__)
    return _mm_movemask_ps(_mm_cmpgt_ps(a, _mm_setzero_ps())) != 0;
#else
    return a[0] > 0 || a[1] > 0 || a[2] > 0 || a[3] > 0;
#endif
}

// True when any lane of a is at least the same lane of b.
[[gnu::always_inline]] inline bool anyAtLeast(F4 a, F4 b) {
#if defined(__SSE2__)
    return _mm_movemask_ps(_mm_cmpge_ps(a, b)) != 0;
#else
    return a[0] >= b[0] || a[1] >= b[1] || a[2] >= b[2] || a[3] >= b[3];
#endif
}

[[gnu::always_inline]] inline void store4i(std::int32_t* p, I4 v) { std::memcpy(p, &v, sizeof v); }

[[gnu::always_inline]] inline I4 imax4(I4 a, I4 b) { return a > b ? a : b; }
[[gnu::always_inline]] inline I4 imin4(I4 a, I4 b) { return a < b ? a : b; }

// The centres of pixels v relative to origin, worked out in doubles and rounded once to
// floats, as one pixel at a time would be.
[[gnu::always_inline]] inline F4 centres4(I4 v, double origin) {
#if defined(__SSE2__)
    const __m128d half = _mm_set1_pd(0.5), o = _mm_set1_pd(origin);
    const auto i = reinterpret_cast<__m128i>(v);
    const __m128d lo = _mm_sub_pd(_mm_add_pd(_mm_cvtepi32_pd(i), half), o);
    const __m128d hi = _mm_sub_pd(_mm_add_pd(_mm_cvtepi32_pd(_mm_unpackhi_epi64(i, i)), half), o);
    return _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi));
#else
    F4 out;
    for (int k = 0; k < 4; ++k) out[k] = static_cast<float>(v[k] + 0.5 - origin);
    return out;
#endif
}

// Floor and ceiling of four floats, held to where ints stay exact.
[[gnu::always_inline]] inline I4 floor4(F4 v) {
    v = vmin(vmax(v, F4{} - 1e9f), F4{} + 1e9f);
    const I4 i = __builtin_convertvector(v, I4);
    // A lane below its truncation is one less: the comparison gives −1 there.
    return i + (v < __builtin_convertvector(i, F4));
}

[[gnu::always_inline]] inline I4 ceil4(F4 v) {
    v = vmin(vmax(v, F4{} - 1e9f), F4{} + 1e9f);
    const I4 i = __builtin_convertvector(v, I4);
    return i - (v > __builtin_convertvector(i, F4));
}

// Four 16-bit cells of a fixed-point grid.
using S4 = std::int16_t __attribute__((vector_size(8)));

// True when any of eight cells is at least t.
[[gnu::always_inline]] inline bool anyCellAtLeast8(const std::int16_t* p, std::int16_t t) {
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return _mm_movemask_epi8(_mm_cmpgt_epi16(v, _mm_set1_epi16(static_cast<short>(t - 1)))) != 0;
#else
    for (int i = 0; i < 8; ++i)
        if (p[i] >= t) return true;
    return false;
#endif
}

// Four cells as floats.
[[gnu::always_inline]] inline F4 loadCells4(const std::int16_t* p) {
#if defined(__SSE2__)
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    return _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16));
#else
    S4 v;
    std::memcpy(&v, p, sizeof v);
    return __builtin_convertvector(v, F4);
#endif
}

// v (0 to 32767) rounded to four cells.
[[gnu::always_inline]] inline S4 toCells4(F4 v) {
#if defined(__SSE2__)
    const __m128i c = _mm_cvtps_epi32(v);
    S4 out;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&out), _mm_packs_epi32(c, c));
    return out;
#else
    return __builtin_convertvector(__builtin_convertvector(v + 0.5f, I4), S4);
#endif
}

[[gnu::always_inline]] inline void storeCells4(std::int16_t* p, F4 v) {
    const S4 c = toCells4(v);
    std::memcpy(p, &c, sizeof c);
}

// Each of four cells raised to v (0 to 32767, rounded) where that is more.
[[gnu::always_inline]] inline void maxCells4(std::int16_t* p, F4 v) {
#if defined(__SSE2__)
    const __m128i c = _mm_packs_epi32(_mm_cvtps_epi32(v), _mm_setzero_si128());
    const __m128i old = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_max_epi16(c, old));
#else
    S4 old;
    std::memcpy(&old, p, sizeof old);
    const S4 c = toCells4(v);
    const S4 out = c > old ? c : old;
    std::memcpy(p, &out, sizeof out);
#endif
}

// Stores a and b (at least zero) to eight cells, rounded and held at 32767.
[[gnu::always_inline]] inline void storeCells8(std::int16_t* p, F4 a, F4 b) {
#if defined(__SSE2__)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_packs_epi32(_mm_cvtps_epi32(a), _mm_cvtps_epi32(b)));
#else
    const F4 top = F4{} + 32767.f;
    const S4 lo = __builtin_convertvector(__builtin_convertvector(vmin(a, top) + 0.5f, I4), S4);
    const S4 hi = __builtin_convertvector(__builtin_convertvector(vmin(b, top) + 0.5f, I4), S4);
    std::memcpy(p, &lo, sizeof lo);
    std::memcpy(p + 4, &hi, sizeof hi);
#endif
}

}  // namespace umbrascope::render
