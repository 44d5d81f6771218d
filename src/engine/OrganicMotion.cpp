/*
 * Produces the motion of the strands as sums of sine waves around the samples: three noise
 * channels that disturb outlines, and one free strand that drifts between random shapes.
 * Construction draws the coefficients. Noise then depends just on the time and morph progress
 * passed in, while the free strand also carries its drift from call to call and draws new targets
 * as legs end. Both updates leave their results in buffers for the renderer.
 */
#include "engine/OrganicMotion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/EngineTuning.h"
#include "engine/TrigTable.h"

namespace umbrascope::engine {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

double randomSign(const UniformSource& random) { return random() < 0.5 ? -1.0 : 1.0; }

// Fills out[k] = sin(f·θ_k + c) for k = 0 … 159. Integer frequencies (all that makeNoise
// draws) use the sample table; anything else falls back to the direct sum.
void sineAround(double f, double c, std::array<double, kSamples>& out) {
    const SampleTrig& tt = SampleTrig::shared();
    // The table serves whole frequencies, and the size limit keeps the conversion to long long in
    // range. NaN fails the first test and takes the direct sum.
    if (f == std::floor(f) && std::abs(f) < 1e9) {
        const double sc = std::sin(c), cc = std::cos(c);
        SampleTrig::forEachSample(static_cast<long long>(f),
                                  [&](std::size_t k, std::size_t m) { out[k] = tt.sin[m] * cc + tt.cos[m] * sc; });
        return;
    }
    for (int k = 0; k < kSamples; ++k)
        out[static_cast<std::size_t>(k)] = std::sin(f * (kTwoPi * k / kSamples) + c);
}

}  // namespace

OrganicMotion::OrganicMotion(UniformSource random, std::optional<double> savedDriftU)
    : random_(std::move(random)) {
    for (auto& n : noises_) n = makeNoise(tuning::nfreqMin, tuning::nfreqMax, tuning::nspeed, random_);
    freshFreeCoefficients(free_.from);
    generateFreeTarget(free_.to, &free_.from);
    if (savedDriftU && std::isfinite(*savedDriftU)) {
        // fmod keeps the sign, so -0.25 stays negative and needs the added 1 to become 0.75.
        double u = std::fmod(*savedDriftU, 1.0);
        if (u < 0) u += 1.0;
        free_.driftU = u < 1.0 ? u : 0.0;  // -1e-20 + 1 rounds to 1
    } else {
        free_.driftU = random_();
    }
}

NoiseChannel OrganicMotion::makeNoise(int nfreqMin, int nfreqMax, double nspeed, const UniformSource& random) {
    NoiseChannel n;
    const int span = std::max(nfreqMax - nfreqMin + 1, 1);
    // Four numbers per term: frequency, amplitude, phase and phase speed. Terms 0 to 3 move x and
    // 4 to 7 move y.
    for (std::size_t j = 0; j < 8; ++j) {
        n.terms[4 * j] = nfreqMin + drawIndex(random, span);
        n.terms[4 * j + 1] = (random() + 0.5) * 0.25;
        n.terms[4 * j + 2] = kTwoPi * random();
        // Drawn in its own statement because C++ leaves the order of a product's operands open;
        // the sequence of draws would otherwise not be fixed.
        const double sign = randomSign(random);
        n.terms[4 * j + 3] = sign * nspeed * (0.6 + 0.8 * random());
    }
    for (std::size_t j = 0; j < 2; ++j) {
        n.mask[4 * j] = 1 + drawIndex(random, 3);
        n.mask[4 * j + 1] = 0;
        n.mask[4 * j + 2] = kTwoPi * random();
        const double sign = randomSign(random);
        n.mask[4 * j + 3] = sign * 0.00025 * (0.6 + 0.8 * random());
    }
    return n;
}

void OrganicMotion::updateNoise(double m, double timeMs, double noiseSetting) {
    // Noise calms by 40 % at mid-morph: a setting of 0.09 acts as 0.054.
    const double a = noiseSetting * (1 - tuning::calmAmount * std::sin(std::numbers::pi * m));
    std::array<double, kSamples> wave{};
    std::array<double, kSamples> x{}, y{}, s1{}, s2{};
    for (auto& ch : noises_) {
        x.fill(0);
        y.fill(0);
        for (std::size_t j = 0; j < 8; ++j) {
            const double* t = &ch.terms[4 * j];
            sineAround(t[0], t[2] + timeMs * t[3], wave);
            auto& sum = j < 4 ? x : y;
            for (std::size_t k = 0; k < kSamples; ++k) sum[k] += t[1] * wave[k];
        }
        sineAround(ch.mask[0], ch.mask[2] + timeMs * ch.mask[3], s1);
        sineAround(ch.mask[4], ch.mask[6] + timeMs * ch.mask[7], s2);
        for (std::size_t k = 0; k < kSamples; ++k) {
            const double v = noiseMaskValue(s1[k], s2[k]);
            ch.buf[3 * k] = a * x[k] * v;
            ch.buf[3 * k + 1] = a * y[k] * v;
            // The mask is stored beside the offsets it has scaled, as the renderer also uses it to
            // weight low detail.
            ch.buf[3 * k + 2] = v;
        }
    }
}

void OrganicMotion::freshFreeCoefficients(FreeCoefficients& into) const {
    for (std::size_t h = 0; h < kFreeHarmonics.size(); ++h) {
        into[2 * h] = kFreeHarmonics[h].amp * (0.82 + 0.36 * random_());
        into[2 * h + 1] = kTwoPi * random_();
    }
}

void OrganicMotion::generateFreeTarget(FreeCoefficients& into, const FreeCoefficients* from) const {
    for (std::size_t h = 0; h < kFreeHarmonics.size(); ++h) {
        into[2 * h] = kFreeHarmonics[h].amp * (0.82 + 0.36 * random_());
        // Given a start, the phase moves at most 0.8 radians from it, so a leg bends the shape
        // gently instead of whirling it round.
        into[2 * h + 1] = from ? (*from)[2 * h + 1] + (random_() - 0.5) * 1.6 : kTwoPi * random_();
    }
}

void OrganicMotion::updateFree(double dtMs, double timeMs, double rippleSetting) {
    FreeStrand& s = free_;
    s.driftU += dtMs / tuning::driftDuration;
    if (s.driftU >= 1) {
        // Whole legs passed: from 0, a step of 15000 ms gives 2.5, so two targets are chained and
        // 0.5 remains. From seven legs on, a fresh pair replaces the chain, which bounds the work
        // but breaks continuity.
        const double n = std::floor(s.driftU);
        s.driftU -= n;
        if (n >= 7) {
            freshFreeCoefficients(s.from);
            generateFreeTarget(s.to, &s.from);
        } else {
            for (int i = 0; i < static_cast<int>(n); ++i) {
                // The old target becomes the new start, so the strand carries on from where the
                // leg ended.
                s.from = s.to;
                generateFreeTarget(s.to, &s.from);
            }
        }
    }
    // Eases in and out: 0.25 gives about 0.15 and 0.5 gives 0.5. The speed is zero at both ends,
    // which hides the change of legs.
    const double e = 0.5 - 0.5 * std::cos(std::numbers::pi * s.driftU);
    for (std::size_t i = 0; i < s.cur.size(); ++i) s.cur[i] = s.from[i] + e * (s.to[i] - s.from[i]);

    const double spin = timeMs * tuning::spinRate;
    const SampleTrig& tt = SampleTrig::shared();
    std::array<double, kSamples> x{}, y{}, ripple{};
    for (std::size_t h = 0; h < kFreeHarmonics.size(); ++h) {
        const double amp = s.cur[2 * h];
        // The same angle added to each harmonic's phase turns the whole figure without changing
        // its shape.
        const double c = s.cur[2 * h + 1] + spin;
        const double sc = std::sin(c), cc = std::cos(c);
        // cos(a + c) and sin(a + c) from the table angle a = f·θ_k.
        SampleTrig::forEachSample(static_cast<long long>(kFreeHarmonics[h].freq), [&](std::size_t k, std::size_t m) {
            x[k] += amp * (tt.cos[m] * cc - tt.sin[m] * sc);
            y[k] += amp * (tt.sin[m] * cc + tt.cos[m] * sc);
        });
    }
    sineAround(tuning::waveK, -tuning::waveSpeed * 0.8 * timeMs, ripple);
    for (std::size_t k = 0; k < kSamples; ++k) {
        // Ripple scales the distance from the centre: a setting of 0.05 gives factors from 0.93 to
        // 1.07.
        const double c = 1 + rippleSetting * 1.4 * ripple[k];
        s.buf[2 * k] = x[k] * c;
        s.buf[2 * k + 1] = y[k] * c;
    }
}

}  // namespace umbrascope::engine
