#include "render/PixelBlend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

using umbrascope::render::BlendColor;
using umbrascope::render::blendGlowSpan;
using umbrascope::render::blendOver;

TEST(PixelBlend, AGlowSpanBlendsEveryPixelAsTheOnePixelFormDoes) {
    // Spans of every length around the vector widths, with levels below zero, past full, and
    // not a number, over opaque and premultiplied pixels: the vector forms must agree with the
    // plain one pixel for pixel, in lane order.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> value(-0.2f, 1.3f);
    std::uniform_int_distribution<std::uint32_t> pixel;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const float wy : {0.0f, 0.37f, 1.0f})
        for (int n = 0; n <= 37; ++n) {
            std::vector<float> a(static_cast<std::size_t>(n)), b(a.size());
            std::vector<std::uint32_t> px(a.size());
            for (std::size_t i = 0; i < a.size(); ++i) {
                a[i] = i % 11 == 5 ? nan : value(rng);
                b[i] = value(rng);
                px[i] = i % 2 ? pixel(rng) | 0xff000000u : pixel(rng);
            }
            const BlendColor color = BlendColor::of(0.9f, 0.3f, 0.6f);
            const float scale = 255.0f;
            std::vector<std::uint32_t> want = px;
            for (std::size_t i = 0; i < a.size(); ++i) want[i] = blendOver(want[i], (a[i] + wy * (b[i] - a[i])) * scale, color);
            blendGlowSpan(px.data(), a.data(), b.data(), wy, scale, color, n);
            for (std::size_t i = 0; i < a.size(); ++i)
                ASSERT_EQ(px[i], want[i]) << "pixel " << i << " of " << n << ", wy " << wy;
        }
}
