#pragma once

// Small libraries built in memory for tests.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "shapes/VyrnDataset.h"

namespace umbrascope::test {

// A library of the given ids, in this library order; every outline is a circle of
// radius (index + 1) / 10 unless coefficients are given.
inline std::shared_ptr<const VyrnDataset> libraryWithIds(const std::vector<std::int64_t>& ids,
                                                         std::int64_t order = 4,
                                                         std::vector<std::int16_t> coeffs = {}) {
    std::vector<VyrnItem> items;
    for (std::size_t i = 0; i < ids.size(); ++i)
        items.push_back({static_cast<std::int64_t>(i), ids[i], "Item" + std::to_string(i), {}, {}, {}});
    if (coeffs.empty()) {
        coeffs.assign(ids.size() * static_cast<std::size_t>(order) * 4, 0);
        for (std::size_t i = 0; i < ids.size(); ++i)
            coeffs[i * static_cast<std::size_t>(order) * 4] = static_cast<std::int16_t>(100 * (i + 1));
    }
    return VyrnDataset::fromParts(order, 1000.0, std::move(items), std::move(coeffs));
}

// Ids 1 … n in library order.
inline std::shared_ptr<const VyrnDataset> libraryOfSize(int n, std::int64_t order = 4) {
    std::vector<std::int64_t> ids;
    for (int i = 1; i <= n; ++i) ids.push_back(i);
    return libraryWithIds(ids, order);
}

}  // namespace umbrascope::test
