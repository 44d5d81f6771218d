#pragma once

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/PointList.h"
#include "shapes/VyrnDataset.h"

namespace umbrascope::engine {

struct ShapeData {
    PointList full;  // all harmonic pairs of the library
    PointList low;   // at most 7 harmonic pairs
    PointList nrm;   // unit normal of `full` at each sample
    bool operator==(const ShapeData&) const = default;
};

// Synthesised outlines of the most recently inserted creatures (at most 8, evicted
// in insertion order, not use).
class ShapeCache {
public:
    static constexpr std::size_t kCapacity = 8;

    explicit ShapeCache(const VyrnDataset& dataset) : dataset_(dataset) {}

    // The index must be a valid library index; the loader guarantees its record exists.
    std::shared_ptr<const ShapeData> getShape(int index);

    // The outline of creature `index` from its first `order` harmonic pairs.
    PointList buildPoints(int index, int order) const;

    // Library indices held, oldest insertion first.
    const std::vector<int>& insertionOrder() const { return order_; }
    // How many outlines have been synthesised so far (cache misses).
    std::size_t synthesisCount() const { return syntheses_; }

private:
    const VyrnDataset& dataset_;
    std::unordered_map<int, std::shared_ptr<const ShapeData>> cache_;
    std::vector<int> order_;
    std::size_t syntheses_ = 0;
};

}  // namespace umbrascope::engine
