#pragma once

#include <functional>

namespace umbrascope::engine {

// A uniform draw in [0, 1). Injected so tests can pin the draws.
using UniformSource = std::function<double()>;

// Seeded from the system; each call to this function makes an independent source.
UniformSource systemUniformSource();

// A uniform integer in 0 … n − 1 from one draw (n ≥ 1).
int drawIndex(const UniformSource& random, int n);

}  // namespace umbrascope::engine
