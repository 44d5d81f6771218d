/*
 * Checks the blur and interpolation kernels against plain scalar loops on seeded random input.
 * Each output starts at -1, a value no correct result can take, so a write outside the requested
 * columns shows up as well as a wrong sum inside them. The blur along a row and the interpolation
 * give floats, while the blur across rows gives 16-bit integers, which sets how closely each can
 * be compared.
 */
#include "render/BlurKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

using umbrascope::render::blurAcrossRows;
using umbrascope::render::blurAlongRow;
using umbrascope::render::interpolateRow;

TEST(BlurKernels, BothPassesSumTheKernelOverTheirNeighbours) {
    // Random cells and kernels of several radii, blocks from an offset: every cell of every
    // block is its own weighted sum, whatever the vector width.
    std::mt19937 rng(3);
    // The kernel is not normalised: its weights sum to 2 at radius 1 and to about 2.94 at radius
    // 9. Cells below a third of 32767 therefore keep each sum within 16 bits.
    std::uniform_real_distribution<float> cell(0.0f, 32767.0f / 3);
    for (const int r : {1, 2, 5, 9}) {
        std::vector<float> kernel(static_cast<std::size_t>(2 * r + 1));
        for (int j = -r; j <= r; ++j) kernel[static_cast<std::size_t>(j + r)] = 1.0f / static_cast<float>(1 + j * j);
        // Points at the middle weight, so k[-r] to k[r] are valid.
        const float* k = kernel.data() + r;
        // The widest radius, 9, needs columns 7 to 56 here, inside the 64-cell row.
        const int w = 64, x0 = 16, x1 = 48;
        std::vector<float> row(w);
        for (float& v : row) v = cell(rng);
        std::vector<float> along(w, -1.0f);
        blurAlongRow(row.data(), k, r, x0, x1, along.data());
        std::vector<std::vector<float>> rows(static_cast<std::size_t>(2 * r + 1), std::vector<float>(w));
        std::vector<const float*> pointers;
        for (auto& rw : rows) {
            for (float& v : rw) v = cell(rng);
            pointers.push_back(rw.data());
        }
        std::vector<std::int16_t> across(w, -1);
        blurAcrossRows(pointers.data() + r, k, r, x0, x1, across.data());
        for (int x = 0; x < w; ++x) {
            const auto i = static_cast<std::size_t>(x);
            if (x < x0 || x >= x1) {
                EXPECT_EQ(along[i], -1.0f) << "outside the blocks, r " << r << " x " << x;
                EXPECT_EQ(across[i], -1) << "outside the blocks, r " << r << " x " << x;
                continue;
            }
            double wantAlong = 0, wantAcross = 0;
            for (int j = -r; j <= r; ++j) {
                wantAlong += k[j] * row[static_cast<std::size_t>(x + j)];
                wantAcross += k[j] * rows[static_cast<std::size_t>(j + r)][i];
            }
            EXPECT_NEAR(along[i], wantAlong, 1e-5 * wantAlong) << "r " << r << " x " << x;
            // Rounding to a whole number costs up to 0.5; the rest leaves room for float error.
            EXPECT_NEAR(across[i], std::min(wantAcross, 32767.0), 0.51) << "r " << r << " x " << x;
        }
    }
}

TEST(BlurKernels, ARowInterpolatesToColumnsFromEachColumnsOwnPair) {
    // Columns spread over the cells as an upsampling of f spreads them (f = 1 reads more cells
    // per block than a register holds), up to the row's last pair, from offsets that start and
    // end mid-block.
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> level(0, 32767);
    const int n = 40;
    std::vector<std::int16_t> cells(n + 1, -1);  // one past the row, never to be read
    for (int c = 0; c < n; ++c) cells[static_cast<std::size_t>(c)] = static_cast<std::int16_t>(level(rng));
    for (const double f : {1.0, 1.5, 2.0, 2.8, 7.3}) {
        const int columns = static_cast<int>(std::ceil(n * f));
        std::vector<int> at(static_cast<std::size_t>(columns));
        std::vector<float> w(static_cast<std::size_t>(columns));
        for (int i = 0; i < columns; ++i) {
            const double u = (i + 0.5) / f - 0.5;
            // With f = 2, column 1 has u = 0.25, so cell 0 and weight 0.25. Column 79 has u =
            // 39.25, but the cell stops at 38 so that its right neighbour exists, and the weight
            // clamps from 1.25 to 1, giving cell 39 itself.
            const int c = std::clamp(static_cast<int>(std::floor(u)), 0, n - 2);
            at[static_cast<std::size_t>(i)] = c;
            w[static_cast<std::size_t>(i)] = static_cast<float>(std::clamp(u - c, 0.0, 1.0));
        }
        for (const auto& [a, b] : {std::pair{0, columns}, std::pair{3, columns - 5}, std::pair{9, 12}}) {
            std::vector<float> out(static_cast<std::size_t>(columns), -1.0f);
            interpolateRow(cells.data(), n, at.data(), w.data(), a, b, out.data());
            for (int i = 0; i < columns; ++i) {
                const auto k = static_cast<std::size_t>(i);
                if (i < a || i >= b) {
                    EXPECT_EQ(out[k], -1.0f) << "outside, f " << f << " column " << i;
                    continue;
                }
                const float l = cells[static_cast<std::size_t>(at[k])];
                const float r = cells[static_cast<std::size_t>(at[k] + 1)];
                // The match is exact, so the kernel has to round as this expression does; (1 - w)
                // * l + w * r could differ in the last bit.
                EXPECT_EQ(out[k], l + w[k] * (r - l)) << "f " << f << " column " << i;
            }
        }
    }
}
