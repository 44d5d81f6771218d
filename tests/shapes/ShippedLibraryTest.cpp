// Properties of the shape library we ship (resources/vyrn-meta.json and vyrn.bin), read
// through the real loader. Outlines are synthesised here with a plain Fourier sum, not
// with the engine's code, so a fault in either shows up as a disagreement.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "shapes/VyrnDataset.h"
#include "shapes/VyrnGeneration.h"

namespace umbrascope {
namespace {

constexpr int kSamples = 160;
constexpr std::int64_t kCount = 1025;
// The generator keeps every pair at least 0.05 apart before rounding to 16 bits.
constexpr double kDistinct = 0.049;

using Point = std::complex<double>;
using Outline = std::array<Point, kSamples>;

const VyrnDataset& library() {
    static const auto lib = VyrnDataset::loadFrom(UMBRASCOPE_RESOURCES_DIR);
    return *lib;
}

Outline outline(const VyrnDataset& lib, std::int64_t index) {
    Outline out{};
    const auto base = static_cast<std::size_t>(index * lib.stride);
    for (int k = 0; k < kSamples; ++k) {
        const double t = 2.0 * std::numbers::pi * k / kSamples;
        Point sum{};
        for (std::int64_t m = 1; m <= lib.order; ++m) {
            const auto at = base + static_cast<std::size_t>(4 * (m - 1));
            const Point plus(lib.rawCoeffs[at] / lib.scaleDiv, lib.rawCoeffs[at + 1] / lib.scaleDiv);
            const Point minus(lib.rawCoeffs[at + 2] / lib.scaleDiv, lib.rawCoeffs[at + 3] / lib.scaleDiv);
            sum += plus * std::polar(1.0, double(m) * t) + minus * std::polar(1.0, -double(m) * t);
        }
        out[static_cast<std::size_t>(k)] = sum;
    }
    return out;
}

std::vector<Outline> allOutlines() {
    std::vector<Outline> out;
    for (std::int64_t i = 0; i < library().count; ++i) out.push_back(outline(library(), i));
    return out;
}

const std::vector<Outline>& outlines() {
    static const std::vector<Outline> all = allOutlines();
    return all;
}

double cross(Point a, Point b) { return a.real() * b.imag() - a.imag() * b.real(); }

bool segmentsCross(Point p1, Point p2, Point q1, Point q2) {
    const double d1 = cross(p2 - p1, q1 - p1), d2 = cross(p2 - p1, q2 - p1);
    const double d3 = cross(q2 - q1, p1 - q1), d4 = cross(q2 - q1, p2 - q1);
    return d1 * d2 < 0 && d3 * d4 < 0;
}

bool crossesItself(const Outline& z) {
    for (int i = 0; i < kSamples; ++i) {
        for (int j = i + 2; j < kSamples; ++j) {
            if (i == 0 && j == kSamples - 1) continue;  // neighbours through the closing edge
            if (segmentsCross(z[i], z[(i + 1) % kSamples], z[j], z[(j + 1) % kSamples])) return true;
        }
    }
    return false;
}

// RMS distance of b laid onto a at the best even cyclic offset, as the engine aligns morphs.
double alignedDistance(const Outline& a, const Outline& b) {
    double best = INFINITY;
    for (int s = 0; s < kSamples; s += 2) {
        double sum = 0;
        for (int k = 0; k < kSamples && sum < best; ++k) sum += std::norm(a[k] - b[(k + s) % kSamples]);
        best = std::min(best, sum);
    }
    return std::sqrt(best / kSamples);
}

TEST(ShippedLibrary, LoadsAllCreaturesAtOrder32) {
    const auto& lib = library();
    ASSERT_EQ(lib.count, kCount);
    EXPECT_EQ(lib.order, 32);
    EXPECT_EQ(lib.stride, 128);
    EXPECT_EQ(lib.items.size(), static_cast<std::size_t>(kCount));
    EXPECT_EQ(lib.rawCoeffs.size(), static_cast<std::size_t>(kCount * 128));
    EXPECT_GT(lib.scaleDiv, 0);
    // quantised with margin: no value near the ends of the 16-bit range
    const auto [lo, hi] = std::minmax_element(lib.rawCoeffs.begin(), lib.rawCoeffs.end());
    EXPECT_GT(*lo, -30000);
    EXPECT_LT(*hi, 30000);
}

TEST(ShippedLibrary, IdsNamesAndNeighbourLists) {
    const auto& lib = library();
    ASSERT_EQ(lib.count, kCount);
    std::set<std::int64_t> ids;
    std::set<std::string> names;
    for (std::size_t i = 0; i < lib.items.size(); ++i) {
        const auto& it = lib.items[i];
        SCOPED_TRACE(it.name);
        EXPECT_EQ(it.index, static_cast<std::int64_t>(i));
        ids.insert(it.id);
        names.insert(it.name);
        EXPECT_GE(it.name.size(), 4u);
        EXPECT_LE(it.name.size(), 10u);
        EXPECT_TRUE(std::isupper(static_cast<unsigned char>(it.name[0])));
        EXPECT_TRUE(std::all_of(it.name.begin() + 1, it.name.end(),
                                [](char c) { return std::islower(static_cast<unsigned char>(c)); }));
        EXPECT_FALSE(it.near.empty());
        for (auto n : it.near) {
            EXPECT_GE(n, 0);
            EXPECT_LT(n, kCount);
            EXPECT_NE(n, it.index);
        }
        // strands are drawn on dark backgrounds: neither colour may be near black
        EXPECT_GT(it.c1.r + it.c1.g + it.c1.b, 150);
        EXPECT_GT(it.c2.r + it.c2.g + it.c2.b, 150);
    }
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(kCount));
    EXPECT_EQ(*ids.begin(), 1);
    EXPECT_EQ(*ids.rbegin(), kCount);
    EXPECT_EQ(names.size(), static_cast<std::size_t>(kCount));
    EXPECT_TRUE(names.contains("Frillo"));
    for (int id : popularDexIDs()) EXPECT_TRUE(ids.contains(id)) << id;
}

TEST(ShippedLibrary, OutlinesAreSimpleCentredAndTracedOutwards) {
    ASSERT_EQ(library().count, kCount);
    for (std::size_t i = 0; i < outlines().size(); ++i) {
        const auto& z = outlines()[i];
        SCOPED_TRACE(library().items[i].name);
        EXPECT_FALSE(crossesItself(z));
        // positive area: with y mapped downwards the engine's normals then point outwards
        double area = 0;
        Point mean{};
        double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
        for (int k = 0; k < kSamples; ++k) {
            area += cross(z[k], z[(k + 1) % kSamples]) / 2;
            mean += z[k] / double(kSamples);
            minX = std::min(minX, z[k].real()), maxX = std::max(maxX, z[k].real());
            minY = std::min(minY, z[k].imag()), maxY = std::max(maxY, z[k].imag());
        }
        EXPECT_GT(area, 0.1);
        EXPECT_LT(std::abs(mean), 1e-3);  // no constant term
        const double halfExtent = std::max(maxX - minX, maxY - minY) / 2;
        EXPECT_NEAR(halfExtent, 1.0, 0.1);
    }
}

TEST(ShippedLibrary, LibraryOrderStepsBetweenSimilarShapes) {
    const auto& z = outlines();
    ASSERT_EQ(z.size(), static_cast<std::size_t>(kCount));
    double neighbours = 0;
    for (std::size_t i = 0; i + 1 < z.size(); ++i) neighbours += alignedDistance(z[i], z[i + 1]);
    neighbours /= double(z.size() - 1);

    std::mt19937 rng(12345);  // fixed: the test must not depend on the run
    std::uniform_int_distribution<std::size_t> pick(0, z.size() - 1);
    double random = 0;
    int pairs = 0;
    while (pairs < 6000) {
        const auto a = pick(rng), b = pick(rng);
        if (a == b) continue;
        random += alignedDistance(z[a], z[b]);
        ++pairs;
    }
    random /= pairs;
    RecordProperty("neighbour_mean", std::to_string(neighbours));
    RecordProperty("random_mean", std::to_string(random));
    EXPECT_GE(random, 3.0 * neighbours) << "neighbours " << neighbours << ", random pairs " << random;
}

TEST(ShippedLibrary, NoTwoCreaturesAreNearCopies) {
    const auto& z = outlines();
    ASSERT_EQ(z.size(), static_cast<std::size_t>(kCount));
    // Magnitudes of the Fourier coefficients do not change under a cyclic offset, so their
    // distance is a lower bound of the aligned distance; only close pairs need the search.
    std::vector<std::vector<double>> mags(z.size());
    for (std::size_t i = 0; i < z.size(); ++i) {
        for (int f = 0; f < kSamples; ++f) {
            Point c{};
            for (int k = 0; k < kSamples; ++k) c += z[i][k] * std::polar(1.0, -2.0 * std::numbers::pi * f * k / kSamples);
            mags[i].push_back(std::abs(c) / kSamples);
        }
    }
    double closest = INFINITY;
    for (std::size_t a = 0; a < z.size(); ++a) {
        for (std::size_t b = a + 1; b < z.size(); ++b) {
            double bound = 0;
            for (int f = 0; f < kSamples; ++f) bound += std::pow(mags[a][f] - mags[b][f], 2);
            if (std::sqrt(bound) >= kDistinct) continue;
            const double d = alignedDistance(z[a], z[b]);
            closest = std::min(closest, d);
            EXPECT_GE(d, kDistinct) << library().items[a].name << " and " << library().items[b].name;
        }
    }
    RecordProperty("closest_pair", std::to_string(closest));
}

}  // namespace
}  // namespace umbrascope
