// Properties of the shape library we ship (resources/vyrn-meta.json and vyrn.bin), read
// through the real loader. Outlines are synthesised here with a plain Fourier sum, not
// with the engine's code, so a fault in either shows up as a disagreement. The morph
// checks model what the engine draws without its noise: the low-detail blend of the
// mask (off and on) and of the mid-morph dip, the next outline widened by the default
// spread, and the engine's own even-offset alignment.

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
constexpr double kDistinct = 0.08;     // no two creatures closer, at any of the 160 rotations
constexpr double kRatio = 3.2;         // random pairs / neighbours; the generator keeps 3.3 over all pairs
constexpr double kCrossingShare = 0.03;
constexpr int kLowOrder = 7;
constexpr double kSoft = 0.25, kDip = 0.6, kWiden = 1.05;

using Point = std::complex<double>;
using Outline = std::array<Point, kSamples>;

const VyrnDataset& library() {
    static const auto lib = VyrnDataset::loadFrom(UMBRASCOPE_RESOURCES_DIR);
    return *lib;
}

// e^(2πi j/160): the unit steps every sum over the 160 samples is made of
const std::array<Point, kSamples>& unitRoots() {
    static const auto roots = [] {
        std::array<Point, kSamples> r{};
        for (int j = 0; j < kSamples; ++j) r[j] = std::polar(1.0, 2.0 * std::numbers::pi * j / kSamples);
        return r;
    }();
    return roots;
}

Outline outline(const VyrnDataset& lib, std::int64_t index, std::int64_t order) {
    const auto& e = unitRoots();
    Outline out{};
    const auto base = static_cast<std::size_t>(index * lib.stride);
    for (int k = 0; k < kSamples; ++k) {
        Point sum{};
        for (std::int64_t m = 1; m <= order; ++m) {
            const auto at = base + static_cast<std::size_t>(4 * (m - 1));
            const Point plus(lib.rawCoeffs[at] / lib.scaleDiv, lib.rawCoeffs[at + 1] / lib.scaleDiv);
            const Point minus(lib.rawCoeffs[at + 2] / lib.scaleDiv, lib.rawCoeffs[at + 3] / lib.scaleDiv);
            const auto j = static_cast<std::size_t>((m * k) % kSamples);
            sum += plus * e[j] + minus * e[(kSamples - j) % kSamples];
        }
        out[static_cast<std::size_t>(k)] = sum;
    }
    return out;
}

struct Shape {
    Outline full, low;
};

std::vector<Shape> allShapes() {
    std::vector<Shape> out;
    for (std::int64_t i = 0; i < library().count; ++i)
        out.push_back({outline(library(), i, library().order), outline(library(), i, kLowOrder)});
    return out;
}

const std::vector<Shape>& shapes() {
    static const std::vector<Shape> all = allShapes();
    return all;
}

double cross(Point a, Point b) { return a.real() * b.imag() - a.imag() * b.real(); }

bool segmentsCross(Point p1, Point p2, Point q1, Point q2) {
    const double d1 = cross(p2 - p1, q1 - p1), d2 = cross(p2 - p1, q2 - p1);
    if (d1 * d2 >= 0) return false;
    const double d3 = cross(q2 - q1, p1 - q1), d4 = cross(q2 - q1, p2 - q1);
    return d3 * d4 < 0;
}

// Sweep along x: only edges whose x ranges overlap can cross, so after sorting the edges by
// their left end each one is tested against the few that start before it ends.
bool crossesItself(const Outline& z) {
    std::array<double, kSamples> lo{}, hi{};
    std::array<int, kSamples> order{};
    for (int i = 0; i < kSamples; ++i) {
        lo[i] = std::min(z[i].real(), z[(i + 1) % kSamples].real());
        hi[i] = std::max(z[i].real(), z[(i + 1) % kSamples].real());
        order[i] = i;
    }
    std::sort(order.begin(), order.end(), [&](int a, int b) { return lo[a] < lo[b]; });
    for (int a = 0; a < kSamples; ++a) {
        const int i = order[a];
        for (int b = a + 1; b < kSamples && lo[order[b]] <= hi[i]; ++b) {
            const int j = order[b];
            const int d = std::abs(i - j);
            if (d <= 1 || d == kSamples - 1) continue;  // edges sharing a point
            if (segmentsCross(z[i], z[(i + 1) % kSamples], z[j], z[(j + 1) % kSamples])) return true;
        }
    }
    return false;
}

Outline blend(const Shape& s, double w, double scale = 1.0) {
    Outline out{};
    for (int k = 0; k < kSamples; ++k) out[k] = scale * (s.full[k] + w * (s.low[k] - s.full[k]));
    return out;
}

// RMS distance of b laid onto a at the best cyclic offset (every `step`-th one).
double alignedDistance(const Outline& a, const Outline& b, int step) {
    double best = INFINITY;
    for (int s = 0; s < kSamples; s += step) {
        double sum = 0;
        for (int k = 0; k < kSamples && sum < best; ++k) sum += std::norm(a[k] - b[(k + s) % kSamples]);
        best = std::min(best, sum);
    }
    return std::sqrt(best / kSamples);
}

// The engine's morph alignment: even offsets, every fourth sample, the first best on a tie.
int engineShift(const Outline& a, const Outline& b) {
    int best = 0;
    double bestCost = INFINITY;
    for (int s = 0; s < kSamples; s += 2) {
        double cost = 0;
        for (int k = 0; k < kSamples; k += 4) cost += std::norm(a[k] - b[(k + s) % kSamples]);
        if (cost < bestCost) bestCost = cost, best = s;
    }
    return best;
}

// Whether the main strand crosses itself at some moment of the morph from a to b.
bool morphCrosses(const Shape& a, const Shape& b) {
    const int sigma = engineShift(a.full, b.full);
    for (int step = 1; step <= 19; ++step) {
        const double m = step * 0.05;
        const double dip = kDip * std::sin(std::numbers::pi * m);
        for (double v : {0.0, 1.0}) {
            const double w = kSoft * v + dip * (1 - kSoft * v);
            const Outline from = blend(a, w), to = blend(b, w, kWiden);
            Outline z{};
            for (int k = 0; k < kSamples; ++k) z[k] = from[k] + m * (to[(k + sigma) % kSamples] - from[k]);
            if (crossesItself(z)) return true;
        }
    }
    return false;
}

int syllables(const std::string& lower) {
    int n = 0;
    bool prev = false;
    for (char c : lower) {
        const bool v = std::string("aeiouy").find(c) != std::string::npos;
        if (v && !prev) ++n;
        prev = v;
    }
    return n;
}

int longestVowelRun(const std::string& lower) {
    int run = 0, best = 0;
    for (char c : lower) {
        run = std::string("aeiouy").find(c) != std::string::npos ? run + 1 : 0;
        best = std::max(best, run);
    }
    return best;
}

// Whether two words are at most one insertion, deletion or substitution apart.
bool withinOneEdit(const std::string& a, const std::string& b) {
    if (a.size() > b.size()) return withinOneEdit(b, a);
    if (b.size() - a.size() > 1) return false;
    std::size_t i = 0;
    while (i < a.size() && a[i] == b[i]) ++i;
    if (a.size() == b.size()) return a.compare(i + (i < a.size()), std::string::npos, b, i + (i < b.size())) == 0;
    return a.compare(i, std::string::npos, b, i + 1) == 0;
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
    std::vector<std::string> names;
    for (std::size_t i = 0; i < lib.items.size(); ++i) {
        const auto& it = lib.items[i];
        SCOPED_TRACE(it.name);
        EXPECT_EQ(it.index, static_cast<std::int64_t>(i));
        ids.insert(it.id);
        EXPECT_GE(it.name.size(), 4u);
        EXPECT_LE(it.name.size(), 10u);
        EXPECT_TRUE(std::isupper(static_cast<unsigned char>(it.name[0])));
        EXPECT_TRUE(std::all_of(it.name.begin() + 1, it.name.end(),
                                [](char c) { return std::islower(static_cast<unsigned char>(c)); }));
        std::string lower = it.name;
        lower[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower[0])));
        EXPECT_GE(syllables(lower), 2);
        EXPECT_LE(syllables(lower), 4);
        EXPECT_LE(longestVowelRun(lower), 2);
        names.push_back(lower);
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
    EXPECT_NE(std::find(names.begin(), names.end(), "frillo"), names.end());
    for (std::size_t a = 0; a < names.size(); ++a)
        for (std::size_t b = a + 1; b < names.size(); ++b)
            EXPECT_FALSE(withinOneEdit(names[a], names[b])) << names[a] << " and " << names[b];
    for (int id : popularDexIDs()) EXPECT_TRUE(ids.contains(id)) << id;
    // the first creature of library order is a favourite, so every pool starts with it
    const auto& popular = popularDexIDs();
    EXPECT_NE(std::find(popular.begin(), popular.end(), lib.items[0].id), popular.end());
}

TEST(ShippedLibrary, EditDistanceHelperMatchesDefinition) {
    struct Case { const char* a; const char* b; bool near; };
    for (const Case& c : {Case{"frillo", "frillo", true}, Case{"frillo", "grillo", true},
                          Case{"frillo", "frilo", true}, Case{"frillo", "frillon", true},
                          Case{"frillo", "fillor", false}, Case{"kree", "krea", true},
                          Case{"abcd", "abdc", false}, Case{"abcd", "ab", false}}) {
        EXPECT_EQ(withinOneEdit(c.a, c.b), c.near) << c.a << " " << c.b;
        EXPECT_EQ(withinOneEdit(c.b, c.a), c.near) << c.b << " " << c.a;
    }
}

TEST(ShippedLibrary, OutlinesAndTheirLowDetailBlendsAreSimpleCentredAndTracedOutwards) {
    ASSERT_EQ(library().count, kCount);
    for (std::size_t i = 0; i < shapes().size(); ++i) {
        const auto& s = shapes()[i];
        SCOPED_TRACE(library().items[i].name);
        // as held with the mask off and on, the low-detail outline itself, and the deepest dip
        for (double w : {0.0, kSoft, kSoft + kDip * (1 - kSoft), 1.0}) EXPECT_FALSE(crossesItself(blend(s, w))) << w;
        // positive area: with y mapped downwards the engine's normals then point outwards
        const auto& z = s.full;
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

TEST(ShippedLibrary, LibraryOrderIsAClosedTourBetweenSimilarShapes) {
    const auto& s = shapes();
    ASSERT_EQ(s.size(), static_cast<std::size_t>(kCount));
    const std::size_t n = s.size();
    double neighbours = 0, longest = 0;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const double d = alignedDistance(s[i].full, s[i + 1].full, 2);
        neighbours += d;
        longest = std::max(longest, d);
    }
    // closest order wraps around: the last creature morphs into the first like any other step
    const double wrap = alignedDistance(s[n - 1].full, s[0].full, 2);
    EXPECT_LE(wrap, longest);
    neighbours = (neighbours + wrap) / double(n);

    std::mt19937 rng(12345);  // fixed: the test must not depend on the run
    std::uniform_int_distribution<std::size_t> pick(0, n - 1);
    double random = 0;
    int pairs = 0;
    while (pairs < 20000) {
        const auto a = pick(rng), b = pick(rng);
        if (a == b) continue;
        random += alignedDistance(s[a].full, s[b].full, 2);
        ++pairs;
    }
    random /= pairs;
    RecordProperty("neighbour_mean", std::to_string(neighbours));
    RecordProperty("random_mean", std::to_string(random));
    EXPECT_GE(random, kRatio * neighbours) << "neighbours " << neighbours << ", random pairs " << random;
}

TEST(ShippedLibrary, FewNeighbourMorphsCrossThemselvesAndTheWrapDoesNot) {
    const auto& s = shapes();
    ASSERT_EQ(s.size(), static_cast<std::size_t>(kCount));
    const std::size_t n = s.size();
    int crossing = 0;
    for (std::size_t i = 0; i < n; ++i) crossing += morphCrosses(s[i], s[(i + 1) % n]);
    RecordProperty("crossing_steps", crossing);
    EXPECT_LT(crossing, kCrossingShare * double(n));
    EXPECT_FALSE(morphCrosses(s[n - 1], s[0]));
}

TEST(ShippedLibrary, NoTwoCreaturesAreNearCopies) {
    const auto& s = shapes();
    ASSERT_EQ(s.size(), static_cast<std::size_t>(kCount));
    // Magnitudes of the Fourier coefficients do not change under a cyclic offset, so their
    // distance is a lower bound of the aligned distance; only close pairs need the search.
    const auto& e = unitRoots();
    std::vector<std::vector<double>> mags(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        for (int f = 0; f < kSamples; ++f) {
            Point c{};
            for (int k = 0; k < kSamples; ++k) c += s[i].full[k] * e[(kSamples - (f * k) % kSamples) % kSamples];
            mags[i].push_back(std::abs(c) / kSamples);
        }
    }
    double closest = INFINITY;
    for (std::size_t a = 0; a < s.size(); ++a) {
        for (std::size_t b = a + 1; b < s.size(); ++b) {
            double bound = 0;
            for (int f = 0; f < kSamples; ++f) bound += std::pow(mags[a][f] - mags[b][f], 2);
            if (std::sqrt(bound) >= kDistinct) continue;
            const double d = alignedDistance(s[a].full, s[b].full, 1);
            closest = std::min(closest, d);
            EXPECT_GE(d, kDistinct) << library().items[a].name << " and " << library().items[b].name;
        }
    }
    RecordProperty("closest_pair", std::to_string(closest));
}

}  // namespace
}  // namespace umbrascope
