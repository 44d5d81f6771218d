/*
 * Checks how a creature's integer coefficients become a closed outline, a low version made from
 * the first seven harmonics and a set of normals, and how the cache keeps these shapes.
 * Coefficients go into a small dataset, a cache built on it makes shapes on request, and the
 * results are compared with known circles or with a slow direct sum. Point lists are interleaved,
 * with x at 2k and y at 2k + 1. The cache tests use the synthesis count and the insertion order to
 * tell a hit from a shape made again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "engine/ShapeCache.h"
#include "support/TestLibrary.h"

using namespace umbrascope;

using umbrascope::engine::PointList;
using umbrascope::engine::ShapeCache;
using umbrascope::engine::kSamples;

namespace {

// Coefficients for one creature of the given order, all zero but the listed values.
std::vector<std::int16_t> record(std::int64_t order, std::vector<std::pair<int, std::int16_t>> values) {
    // Harmonic m owns four values from position 4(m - 1): real and imaginary part for frequency
    // +m, then the same for -m. Position 5 is thus the imaginary part for +2.
    std::vector<std::int16_t> r(static_cast<std::size_t>(order) * 4, 0);
    for (auto [pos, v] : values) r[static_cast<std::size_t>(pos)] = v;
    return r;
}

std::shared_ptr<const VyrnDataset> single(std::int64_t order, std::vector<std::int16_t> coeffs, double scale = 1000) {
    return VyrnDataset::fromParts(order, scale, {{0, 1, "Solo", {}, {}, {}}}, std::move(coeffs));
}

// The plain sum Σ c_f e^{i f t}, directly from the definition.
std::complex<double> referencePoint(const VyrnDataset& d, int index, int n, int k) {
    // n cuts the sum short: 32 harmonics give the full outline of an order 32 creature, 7 give the
    // low one.
    const double t = static_cast<double>(k) / kSamples * 2 * std::numbers::pi;
    std::complex<double> z = 0;
    const auto* rec = d.rawCoeffs.data() + index * d.stride;
    for (int m = 1; m <= n; ++m) {
        const std::complex<double> plus(rec[4 * (m - 1)] / d.scaleDiv, rec[4 * (m - 1) + 1] / d.scaleDiv);
        const std::complex<double> minus(rec[4 * (m - 1) + 2] / d.scaleDiv, rec[4 * (m - 1) + 3] / d.scaleDiv);
        z += plus * std::polar(1.0, m * t) + minus * std::polar(1.0, -m * t);
    }
    return z;
}

}  // namespace

TEST(ShapeSynthesis, CircleFromFrequencyPlusOne) {
    // Position 0 is the real part for frequency +1, and 500 / 250 = 2 is the radius. The normals
    // must still have length 1.
    const auto lib = single(8, record(8, {{0, 500}}), 250);
    ShapeCache cache(*lib);
    const auto s = cache.getShape(0);
    for (int k = 0; k < kSamples; ++k) {
        const double t = 2 * std::numbers::pi * k / kSamples;
        EXPECT_NEAR(s->full[2 * k], 2 * std::cos(t), 1e-12);
        EXPECT_NEAR(s->full[2 * k + 1], 2 * std::sin(t), 1e-12);  // increasing angle
        EXPECT_NEAR(s->nrm[2 * k], std::cos(t), 1e-12);           // outwards
        EXPECT_NEAR(s->nrm[2 * k + 1], std::sin(t), 1e-12);
    }
}

TEST(ShapeSynthesis, CircleFromFrequencyMinusOneRunsTheOtherWayWithInwardNormals) {
    // Position 2 is the real part for frequency -1, so the point runs clockwise as (cos t, -sin
    // t). Its normal is the tangent turned a quarter clockwise, the same rule as in the circle
    // above, but here that points to the centre.
    const auto lib = single(4, record(4, {{2, 1000}}));
    ShapeCache cache(*lib);
    const auto s = cache.getShape(0);
    for (int k = 0; k < kSamples; ++k) {
        const double t = 2 * std::numbers::pi * k / kSamples;
        EXPECT_NEAR(s->full[2 * k + 1], -std::sin(t), 1e-12);
        EXPECT_NEAR(s->nrm[2 * k], -std::cos(t), 1e-12);
        EXPECT_NEAR(s->nrm[2 * k + 1], std::sin(t), 1e-12);
    }
}

TEST(ShapeSynthesis, AgreesWithThePlainSum) {
    // Deterministic pseudo-random coefficients over every harmonic of order 32.
    std::vector<std::int16_t> coeffs(2 * 128);
    std::uint32_t x = 12345;
    for (auto& c : coeffs) {
        x = x * 1664525u + 1013904223u;
        // The high 16 bits modulo 2001 give 0 to 2000, moved to -1000 to 1000, which fits 16 bits.
        // The cast to int comes first so that the subtraction can go below zero.
        c = static_cast<std::int16_t>(static_cast<int>(x >> 16) % 2001 - 1000);
    }
    const auto lib = VyrnDataset::fromParts(32, 700, {{0, 1, "A", {}, {}, {}}, {1, 2, "B", {}, {}, {}}}, coeffs);
    ShapeCache cache(*lib);
    // Creature 1 is used so that the offset to its record is tested too; creature 0 starts at 0
    // whatever the stride.
    const auto s = cache.getShape(1);
    for (int k = 0; k < kSamples; ++k) {
        const auto full = referencePoint(*lib, 1, 32, k);
        const auto low = referencePoint(*lib, 1, 7, k);
        EXPECT_NEAR(s->full[2 * k], full.real(), 1e-11);
        EXPECT_NEAR(s->full[2 * k + 1], full.imag(), 1e-11);
        EXPECT_NEAR(s->low[2 * k], low.real(), 1e-11);
        EXPECT_NEAR(s->low[2 * k + 1], low.imag(), 1e-11);
        EXPECT_NEAR(std::hypot(s->nrm[2 * k], s->nrm[2 * k + 1]), 1.0, 1e-12);
    }
}

TEST(ShapeSynthesis, LowEqualsFullWhenNothingAboveSevenCounts) {
    struct Case {
        const char* name;
        std::int64_t order;
        std::vector<std::pair<int, std::int16_t>> values;
    };
    // The last position of harmonic 7 is 4 x 6 + 3 = 27, so none of these values lies above it.
    // Order 5 covers a creature with fewer than seven harmonics.
    const std::vector<Case> cases{
        {"order 5", 5, {{0, 300}, {5, -40}, {18, 25}}},
        {"order 7", 7, {{0, 300}, {27, 9}}},
        {"order 32, harmonics above 7 zero", 32, {{0, 300}, {9, 20}, {27, -11}}},
    };
    for (const auto& c : cases) {
        const auto lib = single(c.order, record(c.order, c.values));
        ShapeCache cache(*lib);
        const auto s = cache.getShape(0);
        // The comparison is exact, so low must hold the same doubles as full and not just close
        // ones.
        EXPECT_EQ(s->low, s->full) << c.name;
    }
}

TEST(ShapeSynthesis, DegenerateOutlineHasZeroNormals) {
    // With all coefficients zero the tangent has no length, and dividing by it would give NaN, so
    // zero normals are expected instead.
    const auto lib = single(4, record(4, {}));
    ShapeCache cache(*lib);
    const auto s = cache.getShape(0);
    EXPECT_EQ(s->full, PointList{});
    EXPECT_EQ(s->nrm, PointList{});
}

TEST(ShapeCache, EvictsInInsertionOrder) {
    const auto lib = test::libraryOfSize(12);
    ShapeCache cache(*lib);
    // Nine shapes go into eight places, so creature 0, the first one in, is gone.
    for (int i = 0; i < 9; ++i) cache.getShape(i);
    EXPECT_EQ(cache.insertionOrder(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(cache.synthesisCount(), 9u);

    // A hit changes nothing, not even the order.
    cache.getShape(1);
    EXPECT_EQ(cache.synthesisCount(), 9u);
    EXPECT_EQ(cache.insertionOrder().front(), 1);

    // The first creature is made again and evicts the oldest insertion (1), though 1 was just used.
    cache.getShape(0);
    EXPECT_EQ(cache.synthesisCount(), 10u);
    EXPECT_EQ(cache.insertionOrder(), (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 0}));
}

TEST(ShapeCache, AShapeOutlivesItsEviction) {
    const auto lib = test::libraryOfSize(12);
    ShapeCache cache(*lib);
    const auto first = cache.getShape(0);
    const PointList copy = first->full;
    // Nine more shapes push creature 0 out of the cache, so from then on its points depend on the
    // handle held in first.
    for (int i = 1; i < 10; ++i) cache.getShape(i);
    EXPECT_EQ(first->full, copy);
}
