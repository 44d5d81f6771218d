/*
 * Checks the noise channels and the free strand of OrganicMotion against slow reference sums that
 * call std::sin and std::cos for every term. Seeded or pinned draws make each run repeatable.
 * updateNoise refills the three channel buffers from progress, clock and amount; updateFree first
 * moves the drift on by the elapsed time and then rebuilds the curve for the given clock. Buffers
 * are overwritten in place, so a test that compares two moments copies the first one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/EngineTuning.h"
#include "engine/OrganicMotion.h"
#include "support/EngineSupport.h"
#include "support/EngineTestAccess.h"

using namespace umbrascope;

using umbrascope::engine::EngineTestAccess;
using umbrascope::engine::FreeCoefficients;
using umbrascope::engine::FreeStrand;
using umbrascope::engine::NoiseChannel;
using umbrascope::engine::OrganicMotion;
using umbrascope::engine::PointList;
using umbrascope::engine::UniformSource;
using umbrascope::engine::kFreeHarmonics;
using umbrascope::engine::noiseMaskValue;

using Access = EngineTestAccess;
using test::pinned;

namespace {

constexpr double kPi = std::numbers::pi;

double theta(int k) { return 2 * kPi * k / 160; }

// A deterministic stream of draws that looks random.
UniformSource lcg(std::uint32_t seed) {
    // The state is shared so that copies of the returned function continue one stream instead of
    // each replaying it from the seed.
    auto state = std::make_shared<std::uint32_t>(seed);
    return [state] {
        *state = *state * 1664525u + 1013904223u;
        // Dropping the low 8 bits leaves 24, and dividing by 2^24 gives a value from 0 up to but
        // not including 1.
        return static_cast<double>(*state >> 8) / (1 << 24);
    };
}

// The noise buffer straight from its definition, with std::sin for every term.
std::array<double, 480> referenceNoise(const NoiseChannel& ch, double noise, double m, double t) {
    std::array<double, 480> out{};
    // Offsets shrink with sin(πm) during a morph: full size at m = 0 and m = 1, and 60 % at m =
    // 0.5. The mask below does not depend on m.
    const double a = noise * (1 - 0.4 * std::sin(kPi * m));
    for (int k = 0; k < 160; ++k) {
        double x = 0, y = 0;
        for (int j = 0; j < 8; ++j) {
            // A term is four numbers: frequency, amplitude, phase and speed. The first four terms
            // add up to the x offset, the last four to y.
            const double* term = &ch.terms[4 * j];
            const double w = term[1] * std::sin(term[0] * theta(k) + term[2] + t * term[3]);
            (j < 4 ? x : y) += w;
        }
        const double s1 = std::sin(ch.mask[0] * theta(k) + ch.mask[2] + t * ch.mask[3]);
        const double s2 = std::sin(ch.mask[4] * theta(k) + ch.mask[6] + t * ch.mask[7]);
        // The two sines together give a sum from 0 to 1. Below 0.35 the mask is 0, above 0.75 it
        // is 1, and the cubic smooths the ramp between, so parts of the outline rest while others
        // move.
        double v = std::clamp(((s1 + 1) / 4 + (s2 + 1) / 4 - 0.35) / 0.4, 0.0, 1.0);
        v = v * v * (3 - 2 * v);
        out[3 * k] = a * x * v;
        out[3 * k + 1] = a * y * v;
        out[3 * k + 2] = v;
    }
    return out;
}

PointList referenceFree(const FreeCoefficients& cur, double t, double ripple) {
    PointList p{};
    for (int k = 0; k < 160; ++k) {
        double x = 0, y = 0;
        for (std::size_t h = 0; h < 5; ++h) {
            // cur holds amplitude and phase in turn for each harmonic. The clock term is the same
            // for all five, on top of the phases that drift by themselves.
            const double angle = kFreeHarmonics[h].freq * theta(k) + cur[2 * h + 1] + t * 0.0001;
            x += cur[2 * h] * std::cos(angle);
            y += cur[2 * h] * std::sin(angle);
        }
        const double c = 1 + ripple * 1.4 * std::sin(7 * theta(k) - 0.0022 * 0.8 * t);
        p[2 * k] = x * c;
        p[2 * k + 1] = y * c;
    }
    return p;
}

}  // namespace

TEST(Noise, MakeNoiseDrawsWithinTheRanges) {
    struct Case {
        double draw;
        double freq, amp, phase, speed, maskFreq, maskSpeed;
    };
    // One pinned draw feeds every range. Frequencies are whole numbers with both ends included:
    // from 3 to 6, a draw of 0.5 gives 5 and 0.999 gives 6. Amplitudes are (0.5 + draw) × 0.25,
    // and speeds are scaled by 0.6 + 0.8 × draw, negative for a draw of 0 and positive for 0.5.
    const std::vector<Case> cases{
        {0.0, 3, 0.125, 0, -0.0008 * 0.6, 1, -0.00025 * 0.6},
        {0.5, 5, 0.25, kPi, 0.0008 * 1.0, 2, 0.00025 * 1.0},
        {0.999, 6, 1.499 * 0.25, 2 * kPi * 0.999, 0.0008 * (0.6 + 0.8 * 0.999), 3, 0.00025 * (0.6 + 0.8 * 0.999)},
    };
    for (const auto& c : cases) {
        const NoiseChannel n = OrganicMotion::makeNoise(3, 6, 0.0008, pinned({c.draw}));
        for (int j = 0; j < 8; ++j) {
            EXPECT_EQ(n.terms[4 * j], c.freq) << c.draw;
            EXPECT_DOUBLE_EQ(n.terms[4 * j + 1], c.amp) << c.draw;
            EXPECT_DOUBLE_EQ(n.terms[4 * j + 2], c.phase) << c.draw;
            EXPECT_DOUBLE_EQ(n.terms[4 * j + 3], c.speed) << c.draw;
        }
        for (int j = 0; j < 2; ++j) {
            EXPECT_EQ(n.mask[4 * j], c.maskFreq) << c.draw;
            EXPECT_EQ(n.mask[4 * j + 1], 0) << c.draw;
            EXPECT_DOUBLE_EQ(n.mask[4 * j + 3], c.maskSpeed) << c.draw;
        }
        EXPECT_EQ(n.buf, (std::array<double, 480>{}));
    }
}

TEST(Noise, BuffersMatchThePlainSumAndCalmMidMorph) {
    OrganicMotion motion(lcg(11), 0.0);
    struct Case {
        double noise, m, t;
    };
    for (const Case& c : std::vector<Case>{{0.03, 0, 12345.6}, {0.03, 0.3, 987654.3}, {0.045, 1, 0}, {0, 0.5, 4000}}) {
        motion.updateNoise(c.m, c.t, c.noise);
        for (int ch = 0; ch < 3; ++ch) {
            const auto ref = referenceNoise(motion.noises()[ch], c.noise, c.m, c.t);
            for (int i = 0; i < 480; ++i)
                ASSERT_NEAR(motion.noises()[ch].buf[i], ref[i], 1e-12) << "noise " << c.noise << " m " << c.m << " i " << i;
        }
    }

    // Mid-morph the offsets are 60 % of those at rest, the mask unchanged.
    motion.updateNoise(0, 5000, 0.03);
    // A copy, since the next update overwrites the channel buffers.
    const auto rest = motion.noises();
    motion.updateNoise(0.5, 5000, 0.03);
    // Guards the 60 % check, which buffers full of zeros would pass as well.
    bool sawOffset = false;
    for (int ch = 0; ch < 3; ++ch)
        for (int k = 0; k < 160; ++k) {
            EXPECT_NEAR(motion.noises()[ch].buf[3 * k], 0.6 * rest[ch].buf[3 * k], 1e-15);
            EXPECT_NEAR(motion.noises()[ch].buf[3 * k + 1], 0.6 * rest[ch].buf[3 * k + 1], 1e-15);
            EXPECT_EQ(motion.noises()[ch].buf[3 * k + 2], rest[ch].buf[3 * k + 2]);
            sawOffset = sawOffset || rest[ch].buf[3 * k] != 0;
        }
    EXPECT_TRUE(sawOffset);

    // Noise 0: no offsets, masks still computed.
    motion.updateNoise(0, 5000, 0);
    for (int ch = 0; ch < 3; ++ch)
        for (int k = 0; k < 160; ++k) {
            EXPECT_EQ(motion.noises()[ch].buf[3 * k], 0);
            EXPECT_EQ(motion.noises()[ch].buf[3 * k + 2], rest[ch].buf[3 * k + 2]);
        }
}

TEST(Noise, MaskValueIsSmoothedAndLimited) {
    // For (0, 0) the ramp is (0.5 − 0.35) / 0.4 = 0.375, smoothed to 0.375² × 2.25 = 0.31640625.
    // The pair (1, −1) has the same sum and so the same value, while −0.4 twice sums to 0.3 and
    // 0.6 twice to 0.8, both outside the ramp.
    const std::vector<std::tuple<double, double, double>> cases{
        {-1, -1, 0}, {1, 1, 1}, {0, 0, 0.31640625}, {-0.4, -0.4, 0}, {0.6, 0.6, 1}, {1, -1, 0.31640625}};
    for (const auto& [s1, s2, v] : cases) EXPECT_NEAR(noiseMaskValue(s1, s2), v, 1e-15) << s1 << ", " << s2;
}

TEST(FreeStrand, CurveMatchesThePlainSum) {
    for (double ripple : {0.0, 0.02, 0.035}) {
        OrganicMotion motion(lcg(5), 0.1);
        // The drift adds up over the passes: 1234 + 4999 = 6233 ms is more than one leg of 6000
        // ms, so the last pass also covers a strand that has moved on to a new target.
        for (double dt : {0.0, 1234.0, 4999.0}) {
            const double t = 77777 + dt;
            motion.updateFree(dt, t, ripple);
            const FreeStrand& s = motion.freeStrand();
            const double e = 0.5 - 0.5 * std::cos(kPi * s.driftU);
            for (int i = 0; i < 10; ++i) ASSERT_NEAR(s.cur[i], s.from[i] + e * (s.to[i] - s.from[i]), 1e-15);
            const PointList ref = referenceFree(s.cur, t, ripple);
            for (int i = 0; i < 320; ++i) ASSERT_NEAR(s.buf[i], ref[i], 1e-12) << ripple << " " << dt << " " << i;
        }
    }
}

TEST(FreeStrand, DriftLegsFollowOneAnother) {
    OrganicMotion motion(lcg(3), 0.0);
    // A reference to the live strand, so it shows each update and can be set by hand; start is a
    // copy of the state before any.
    FreeStrand& s = Access::freeStrand(motion);
    const FreeStrand start = s;

    motion.updateFree(3000, 3000, 0.02);
    EXPECT_DOUBLE_EQ(s.driftU, 0.5);
    for (int i = 0; i < 10; ++i) EXPECT_NEAR(s.cur[i], (start.from[i] + start.to[i]) / 2, 1e-12);
    EXPECT_EQ(s.from, start.from);

    // A target follows the one before it: each phase within ±0.8 rad of the previous one's,
    // each amplitude within 82–118 % of its harmonic's.
    auto expectFollows = [](const FreeCoefficients& next, const FreeCoefficients& previous) {
        for (std::size_t h = 0; h < 5; ++h) {
            // The difference is taken without wrapping, so phases have to run on past a full turn;
            // reducing them to one turn would show up here as a jump.
            EXPECT_LE(std::abs(next[2 * h + 1] - previous[2 * h + 1]), 0.8) << "harmonic " << h;
            EXPECT_GE(next[2 * h], kFreeHarmonics[h].amp * 0.82) << "harmonic " << h;
            EXPECT_LT(next[2 * h], kFreeHarmonics[h].amp * 1.18) << "harmonic " << h;
        }
    };

    s.driftU = 0.2;
    const FreeCoefficients oldTo = s.to;
    // One leg lasts 6000 ms, so 0.2 becomes 1.2: the leg ends, its target becomes the new start,
    // and 0.2 is carried over.
    motion.updateFree(6000, 9000, 0.02);
    EXPECT_NEAR(s.driftU, 0.2, 1e-12);
    EXPECT_EQ(s.from, oldTo);
    expectFollows(s.to, s.from);

    // Two legs at once: the leg in between ran from the previous target to a new one, which
    // is where this leg starts, and the second target follows that one, phases and amplitudes.
    const FreeCoefficients firstTo = s.to;
    motion.updateFree(12000, 21000, 0.02);
    EXPECT_NEAR(s.driftU, 0.2, 1e-12);
    EXPECT_NE(s.from, firstTo);
    expectFollows(s.from, firstTo);
    expectFollows(s.to, s.from);

    // A step of eight legs starts over with fresh shapes.
    s.driftU = 0;
    const FreeStrand before = s;
    motion.updateFree(50000, 71000, 0.02);
    // 50000 / 6000 is 8.33 legs, so only the fraction 0.33 remains.
    EXPECT_NEAR(s.driftU, 50000.0 / 6000 - 8, 1e-12);
    EXPECT_NE(s.from, before.to);
    EXPECT_NE(s.from, before.from);

    // No time, same clock: nothing moves.
    const FreeStrand still = s;
    motion.updateFree(0, 71000, 0.02);
    EXPECT_EQ(s, still);
}

TEST(FreeStrand, RippleModulatesTheRadiusByOnePointFourTimesItsAmount) {
    // The same seed gives both the same curve, so the ratio of their radii leaves only the ripple
    // factor, at most 1.4 × 0.02 = 0.028 from 1. The 160 samples need not hit a crest exactly,
    // hence the looser tolerance.
    OrganicMotion plain(lcg(9), 0.4), rippled(lcg(9), 0.4);
    plain.updateFree(0, 1000, 0);
    rippled.updateFree(0, 1000, 0.02);
    double lo = 2, hi = 0;
    for (int k = 0; k < 160; ++k) {
        const double r0 = std::hypot(plain.freeStrand().buf[2 * k], plain.freeStrand().buf[2 * k + 1]);
        const double r1 = std::hypot(rippled.freeStrand().buf[2 * k], rippled.freeStrand().buf[2 * k + 1]);
        lo = std::min(lo, r1 / r0);
        hi = std::max(hi, r1 / r0);
    }
    EXPECT_NEAR(lo, 1 - 0.028, 1e-3);
    EXPECT_NEAR(hi, 1 + 0.028, 1e-3);
}
