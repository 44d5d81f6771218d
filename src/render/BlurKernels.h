#pragma once

#include <cstdint>

namespace umbrascope::render {

// The inner loops of a separable Gaussian blur, over blocks of eight cells, with the widest
// vectors the processor has. Every form adds in the same order, so all give the same floats.
// k points at the kernel's centre: k[-r … r], symmetric.

// out[x] = Σ k[j] · m[x + j] for x in [x0, x1), both multiples of eight; m must be readable
// r cells either side.
void blurAlongRow(const float* m, const float* k, int r, int x0, int x1, float* out);

// out[x] = Σ k[j] · rows[j][x] over j in [-r, r], rounded into cells (held at 32767), for x in
// [x0, x1), both multiples of eight.
void blurAcrossRows(const float* const* rows, const float* k, int r, int x0, int x1, std::int16_t* out);

// A row of cells interpolated to columns [a, b): out[i] = l + w[i] · (r − l), where l and r are
// cells[at[i]] and cells[at[i] + 1]; the row holds n cells, and at[i] + 1 < n. Columns usually
// step through cells more slowly than one per column, so a block of them reads a few cells.
void interpolateRow(const std::int16_t* cells, int n, const int* at, const float* w, int a, int b, float* out);

}  // namespace umbrascope::render
