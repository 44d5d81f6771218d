#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>

#include "engine/PointList.h"

namespace umbrascope::engine {

// cos and sin of 2π·m/160 for m = 0 … 159. Every angle f·θ_k with an integer f is one of
// these, so the per-frame sums need one sin/cos pair per term instead of one per sample.
struct SampleTrig {
    std::array<double, kSamples> cos{};
    std::array<double, kSamples> sin{};

    static const SampleTrig& shared() {
        static const SampleTrig table;
        return table;
    }

    // Index of angle f·θ_k in the table, for any integer f.
    static std::size_t index(long long f, int k) {
        const long long m = (f * k) % kSamples;
        return static_cast<std::size_t>(m < 0 ? m + kSamples : m);
    }

    // Calls fn(k, m) for k = 0 … 159 with m the table index of f·θ_k; steps instead of
    // dividing, since this runs for every sample of every term of every frame.
    template <class Fn>
    static void forEachSample(long long f, Fn&& fn) {
        const auto step = static_cast<std::size_t>(index(f, 1));
        std::size_t m = 0;
        for (std::size_t k = 0; k < kSamples; ++k) {
            fn(k, m);
            m += step;
            if (m >= kSamples) m -= kSamples;
        }
    }

private:
    SampleTrig() {
        for (int m = 0; m < kSamples; ++m) {
            const double t = static_cast<double>(m) / kSamples * 2.0 * std::numbers::pi;
            cos[static_cast<std::size_t>(m)] = std::cos(t);
            sin[static_cast<std::size_t>(m)] = std::sin(t);
        }
    }
};

}  // namespace umbrascope::engine
