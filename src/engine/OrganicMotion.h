#pragma once

#include <array>
#include <optional>

#include "engine/PointList.h"
#include "engine/RandomSource.h"

namespace umbrascope::engine {

// One strand's organic drift: a travelling sum of sines around the outline, faded in and
// out along it by a wandering mask.
struct NoiseChannel {
    std::array<double, 32> terms{};  // 8 × (frequency, amplitude, phase, speed)
    std::array<double, 8> mask{};    // 2 × (frequency, 0, phase, speed)
    std::array<double, 3 * kSamples> buf{};  // per sample: offset x, offset y, mask value
    bool operator==(const NoiseChannel&) const = default;
};

// Free-strand coefficients: amplitude of harmonic h at 2h, phase at 2h + 1.
using FreeCoefficients = std::array<double, 10>;

// The drifting five-term curve that belongs to no creature.
struct FreeStrand {
    FreeCoefficients from{};  // start of the current drift leg
    FreeCoefficients to{};    // end of the leg
    FreeCoefficients cur{};   // interpolated set in use
    double driftU = 0;        // position within the leg, [0, 1)
    PointList buf{};          // the curve, in outline units
    bool operator==(const FreeStrand&) const = default;
};

struct FreeHarmonic {
    double freq;
    double amp;
};
// Close to a circle of radius 1.18 with a gentle three-lobed wobble.
inline constexpr std::array<FreeHarmonic, 5> kFreeHarmonics{{{1, 1.18}, {-1, 0.18}, {2, 0.10}, {-2, 0.08}, {3, 0.05}}};

// The noise channels (one per strand number) and the free strand of one engine.
class OrganicMotion {
public:
    // Draws the three channels, then the free strand; the leg position is the saved one
    // (wrapped into [0, 1)) when finite, else random.
    OrganicMotion(UniformSource random, std::optional<double> savedDriftU);

    static NoiseChannel makeNoise(int nfreqMin, int nfreqMax, double nspeed, const UniformSource& random);
    // Refills every channel's buffer for clock timeMs and morph progress m.
    void updateNoise(double m, double timeMs, double noiseSetting);
    // A new random set into `into`; its phases follow `from` when given.
    void generateFreeTarget(FreeCoefficients& into, const FreeCoefficients* from) const;
    // Advances the drift by dtMs of engine time and recomputes the curve for clock timeMs.
    void updateFree(double dtMs, double timeMs, double rippleSetting);

    const std::array<NoiseChannel, 3>& noises() const { return noises_; }
    const FreeStrand& freeStrand() const { return free_; }

private:
    friend struct EngineTestAccess;

    // Amplitudes around the table values, random phases.
    void freshFreeCoefficients(FreeCoefficients& into) const;

    UniformSource random_;
    std::array<NoiseChannel, 3> noises_{};
    FreeStrand free_{};
};

// The mask value of two mask sines, smoothed.
inline double noiseMaskValue(double s1, double s2) {
    double v = ((s1 + 1) / 4 + (s2 + 1) / 4 - 0.35) / 0.4;
    v = v < 0 ? 0 : v > 1 ? 1 : v;
    return v * v * (3 - 2 * v);
}

}  // namespace umbrascope::engine
