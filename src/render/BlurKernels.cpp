/*
 * Each public function picks its AVX2 form when that is compiled in and kWideVectors is set, and
 * the portable four-lane form otherwise. In the glow renderer the data passes through them in
 * turn: blurAlongRow makes float rows, blurAcrossRows gathers those into 16-bit cells, and
 * interpolateRow stretches the cells to device columns.
 */
#include "render/BlurKernels.h"

#include <bit>
#include <cstring>

#include "render/Simd.h"

#if defined(UMBRASCOPE_WIDE_VECTORS)
#include <immintrin.h>
#endif

namespace umbrascope::render {

namespace {

// Two registers of four: each weight multiplies a pair of cells, the kernel being symmetric.
void alongRowPortable(const float* m, const float* k, int r, int x0, int x1, float* out) {
    // Whole blocks are read and written, hence the multiples of eight. With r = 2 the block at 8
    // reads cells 6 to 17.
    for (int x = x0; x < x1; x += 8) {
        const float* p = m + x;
        F4 lo = k[0] * load4(p), hi = k[0] * load4(p + 4);
        for (int j = 1; j <= r; ++j) {
            lo += k[j] * (load4(p - j) + load4(p + j));
            hi += k[j] * (load4(p + 4 - j) + load4(p + 4 + j));
        }
        // out must not overlap m: the next block still reads up to r cells to its left, which this
        // store would have replaced.
        store4(out + x, lo);
        store4(out + x + 4, hi);
    }
}

// rows points at the middle of an array of 2r + 1 row pointers, so negative indices reach the rows
// above. Columns are independent: nothing outside [x0, x1) is read.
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

[[gnu::always_inline]] inline void interpolatePortable(const std::int16_t* cells, const int* at, const float* w, int a,
                                                       int b, float* out) {
    // Cells c and c + 1 in the low and high halves of one value.
    const auto pairAt = [cells](int c) {
        std::uint32_t v;
        // Copying both cells at once needs no alignment. On a big-endian machine the first cell
        // lands in the high half, and the rotation swaps the two.
        std::memcpy(&v, cells + c, sizeof v);
        return static_cast<std::int32_t>(std::endian::native == std::endian::little ? v : std::rotl(v, 16));
    };
    int i = a;
    for (; i + 4 <= b; i += 4) {
        const I4 pair{pairAt(at[i]), pairAt(at[i + 1]), pairAt(at[i + 2]), pairAt(at[i + 3])};
        // The mask drops the left cell's sign, so cells must not be negative. Cells 100 and 300
        // with weight 0.25 give 100 + 0.25 · 200 = 150.
        const F4 l = __builtin_convertvector(pair & 0xffff, F4);
        store4(out + i, l + load4(w + i) * (__builtin_convertvector(pair >> 16, F4) - l));
    }
    // The last one to three columns, by the same formula.
    for (; i < b; ++i) {
        const float l = cells[at[i]];
        out[i] = l + w[i] * (static_cast<float>(cells[at[i] + 1]) - l);
    }
}

#if defined(UMBRASCOPE_WIDE_VECTORS)
// Eight columns at a time from the eight cells at the first one's: each lane picks its pair
// with a permute in place of eight scalar loads. Blocks reaching further fall back.
[[gnu::target("avx2")]] void interpolateWide(const std::int16_t* cells, int n, const int* at, const float* w, int a,
                                             int b, float* out) {
    const __m256i one = _mm256_set1_epi32(1);
    int i = a;
    for (; i + 8 <= b; i += 8) {
        const int base = at[i];
        // The permute can only pick from the eight cells loaded at base, and the load must end
        // within the row. Columns at cells 10 to 16 need cell 17, offset 7, and fit; reaching cell
        // 17 needs offset 8 and falls back. Only the block's ends are checked, so at must not
        // decrease.
        if (at[i + 7] + 1 - base > 7 || base + 8 > n) {
            interpolatePortable(cells, at, w, i, i + 8, out);
            continue;
        }
        // Widened to 32 bits because the permute moves 32-bit lanes.
        const __m256i row = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + base)));
        const __m256i lane =
            _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + i)), _mm256_set1_epi32(base));
        const __m256 l = _mm256_cvtepi32_ps(_mm256_permutevar8x32_epi32(row, lane));
        const __m256 r = _mm256_cvtepi32_ps(_mm256_permutevar8x32_epi32(row, _mm256_add_epi32(lane, one)));
        _mm256_storeu_ps(out + i, _mm256_add_ps(l, _mm256_mul_ps(_mm256_loadu_ps(w + i), _mm256_sub_ps(r, l))));
    }
    // Fewer than eight columns are left here, possibly none.
    interpolatePortable(cells, at, w, i, b, out);
}

// One 256-bit register per block; no fused multiply-add, so every lane rounds as above.
[[gnu::target("avx2")]] void alongRowWide(const float* m, const float* k, int r, int x0, int x1, float* out) {
    for (int x = x0; x < x1; x += 8) {
        const float* p = m + x;
        // Unaligned loads, since p − j and p + j fall on arbitrary cells.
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
        // Packing the two 128-bit halves keeps the columns in order; the 256-bit pack works within
        // each half and would interleave them.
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

void interpolateRow(const std::int16_t* cells, int n, const int* at, const float* w, int a, int b, float* out) {
#if defined(UMBRASCOPE_WIDE_VECTORS)
    if (kWideVectors) return interpolateWide(cells, n, at, w, a, b, out);
#endif
    (void)n;
    // Needs no row length: it reads just the two cells of each column, while the wide form loads
    // eight and must know where the row ends.
    interpolatePortable(cells, at, w, a, b, out);
}

}  // namespace umbrascope::render
