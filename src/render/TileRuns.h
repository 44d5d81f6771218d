#pragma once

#include <bit>
#include <cstdint>

namespace umbrascope::render {

// Calls fn(first, last) for every run [first, last) of set bits among the first `count`
// bits of a row of 64-bit flag words. Skips empty words whole, so sparse rows cost little.
template <class Fn>
void forEachRun(const std::uint64_t* words, int count, Fn fn) {
    int t = 0;
    while (t < count) {
        const std::uint64_t w = words[t / 64] >> (t % 64);
        if (w == 0) {
            t = (t / 64 + 1) * 64;
            continue;
        }
        t += std::countr_zero(w);
        if (t >= count) break;
        // The run ends at the first clear bit, possibly in a later word.
        int e = t;
        for (;;) {
            const std::uint64_t rest = ~(words[e / 64] >> (e % 64));
            const int ones = rest == 0 ? 64 - e % 64 : std::countr_zero(rest);
            e += ones;
            if (ones == 0 || e % 64 != 0 || e >= count) break;
        }
        if (e > count) e = count;
        fn(t, e);
        t = e;
    }
}

// Sets bits [a, b).
inline void setRun(std::uint64_t* words, int a, int b) {
    while (a < b) {
        const int in = a % 64, n = b - a < 64 - in ? b - a : 64 - in;
        const std::uint64_t bits = n == 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << n) - 1) << in;
        words[a / 64] |= bits;
        a += n;
    }
}

}  // namespace umbrascope::render
