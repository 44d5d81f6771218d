#include "render/BlurKernels.h"

#include "render/Simd.h"

#if defined(UMBRASCOPE_WIDE_VECTORS)
#include <immintrin.h>
#endif

namespace umbrascope::render {

namespace {

// Two registers of four: each weight multiplies a pair of cells, the kernel being symmetric.
void alongRowPortable(const float* m, const float* k, int r, int x0, int x1, float* out) {
    for (int x = x0; x < x1; x += 8) {
        const float* p = m + x;
        F4 lo = k[0] * load4(p), hi = k[0] * load4(p + 4);
        for (int j = 1; j <= r; ++j) {
            lo += k[j] * (load4(p - j) + load4(p + j));
            hi += k[j] * (load4(p + 4 - j) + load4(p + 4 + j));
        }
        store4(out + x, lo);
        store4(out + x + 4, hi);
    }
}

void acrossRowsPortable(const float* const* rows, const float* k, int r, int x0, int x1, std::int16_t* out) {
    for (int x = x0; x < x1; x += 8) {
        const float* p = rows[0] + x;
        F4 lo = k[0] * load4(p), hi = k[0] * load4(p + 4);
        for (int j = 1; j <= r; ++j) {
            const float* up = rows[-j] + x;
            const float* down = rows[j] + x;
            lo += k[j] * (load4(up) + load4(down));
            hi += k[j] * (load4(up + 4) + load4(down + 4));
        }
        storeCells8(out + x, lo, hi);
    }
}

#if defined(UMBRASCOPE_WIDE_VECTORS)
// One 256-bit register per block; no fused multiply-add, so every lane rounds as above.
[[gnu::target("avx2")]] void alongRowWide(const float* m, const float* k, int r, int x0, int x1, float* out) {
    for (int x = x0; x < x1; x += 8) {
        const float* p = m + x;
        __m256 sum = _mm256_mul_ps(_mm256_set1_ps(k[0]), _mm256_loadu_ps(p));
        for (int j = 1; j <= r; ++j)
            sum = _mm256_add_ps(sum, _mm256_mul_ps(_mm256_set1_ps(k[j]),
                                                   _mm256_add_ps(_mm256_loadu_ps(p - j), _mm256_loadu_ps(p + j))));
        _mm256_storeu_ps(out + x, sum);
    }
}

[[gnu::target("avx2")]] void acrossRowsWide(const float* const* rows, const float* k, int r, int x0, int x1,
                                            std::int16_t* out) {
    for (int x = x0; x < x1; x += 8) {
        __m256 sum = _mm256_mul_ps(_mm256_set1_ps(k[0]), _mm256_loadu_ps(rows[0] + x));
        for (int j = 1; j <= r; ++j)
            sum = _mm256_add_ps(sum, _mm256_mul_ps(_mm256_set1_ps(k[j]),
                                                   _mm256_add_ps(_mm256_loadu_ps(rows[-j] + x), _mm256_loadu_ps(rows[j] + x))));
        // Rounded to nearest as storeCells8 does; the pack saturates at 32767.
        const __m256i v = _mm256_cvtps_epi32(sum);
        const __m128i cells = _mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), cells);
    }
}
#endif

}  // namespace

void blurAlongRow(const float* m, const float* k, int r, int x0, int x1, float* out) {
#if defined(UMBRASCOPE_WIDE_VECTORS)
    if (kWideVectors) return alongRowWide(m, k, r, x0, x1, out);
#endif
    alongRowPortable(m, k, r, x0, x1, out);
}

void blurAcrossRows(const float* const* rows, const float* k, int r, int x0, int x1, std::int16_t* out) {
#if defined(UMBRASCOPE_WIDE_VECTORS)
    if (kWideVectors) return acrossRowsWide(rows, k, r, x0, x1, out);
#endif
    acrossRowsPortable(rows, k, r, x0, x1, out);
}

}  // namespace umbrascope::render
