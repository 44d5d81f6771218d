#include "render/BlurKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

using umbrascope::render::blurAcrossRows;
using umbrascope::render::blurAlongRow;

TEST(BlurKernels, BothPassesSumTheKernelOverTheirNeighbours) {
    // Random cells and kernels of several radii, blocks from an offset: every cell of every
    // block is its own weighted sum, whatever the vector width.
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> cell(0.0f, 32767.0f / 3);
    for (const int r : {1, 2, 5, 9}) {
        std::vector<float> kernel(static_cast<std::size_t>(2 * r + 1));
        for (int j = -r; j <= r; ++j) kernel[static_cast<std::size_t>(j + r)] = 1.0f / static_cast<float>(1 + j * j);
        const float* k = kernel.data() + r;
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
            EXPECT_NEAR(across[i], std::min(wantAcross, 32767.0), 0.51) << "r " << r << " x " << x;
        }
    }
}
