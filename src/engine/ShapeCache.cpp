/*
 * Turns a creature's stored integer coefficients into a 160-point outline by summing rotating
 * Fourier terms, and keeps recent results. On a miss, getShape builds the full outline, a reduced
 * one and the normals, then stores all three together. Shapes are handed out as shared pointers,
 * so one still held by a caller outlives its eviction.
 */
#include "engine/ShapeCache.h"

#include "engine/TrigTable.h"

namespace umbrascope::engine {

PointList ShapeCache::buildPoints(int index, int order) const {
    const SampleTrig& tt = SampleTrig::shared();
    const std::int16_t* rec = dataset_.rawCoeffs.data() + static_cast<std::size_t>(index) * static_cast<std::size_t>(dataset_.stride);
    const double d = dataset_.scaleDiv;
    const int terms = 2 * order;

    // Coefficients of the record as doubles, and each term's frequency mod 160.
    std::vector<double> u(static_cast<std::size_t>(terms)), v(static_cast<std::size_t>(terms));
    std::vector<int> freq(static_cast<std::size_t>(terms));
    for (int j = 0; j < terms; ++j) {
        const auto jj = static_cast<std::size_t>(j);
        u[jj] = rec[2 * j] / d;
        v[jj] = rec[2 * j + 1] / d;
        // Terms alternate in sign: j = 0, 1, 2, 3 give frequencies 1, -1, 2, -2. The next line
        // wraps negatives into the table, so -1 becomes 159.
        const int f = (j % 2 == 0) ? j / 2 + 1 : -(j / 2 + 1);
        freq[jj] = ((f % kSamples) + kSamples) % kSamples;
    }

    // Each term's table index advances by its frequency from one sample to the next: no
    // division per term and sample.
    std::vector<int> m(static_cast<std::size_t>(terms), 0);
    PointList pts{};
    for (int k = 0; k < kSamples; ++k) {
        double x = 0, y = 0;
        for (std::size_t j = 0; j < static_cast<std::size_t>(terms); ++j) {
            const auto i = static_cast<std::size_t>(m[j]);
            const double c = tt.cos[i], s = tt.sin[i];
            x += u[j] * c - v[j] * s;
            y += u[j] * s + v[j] * c;
            m[j] += freq[j];
            // Index and step are both below 160, so their sum is below 320 and one subtraction is
            // enough.
            if (m[j] >= kSamples) m[j] -= kSamples;
        }
        pts[static_cast<std::size_t>(2 * k)] = x;
        pts[static_cast<std::size_t>(2 * k + 1)] = y;
    }
    return pts;
}

std::shared_ptr<const ShapeData> ShapeCache::getShape(int index) {
    if (const auto hit = cache_.find(index); hit != cache_.end()) return hit->second;

    auto shape = std::make_shared<ShapeData>();
    const int order = static_cast<int>(dataset_.order);
    shape->full = buildPoints(index, order);
    shape->low = order <= 7 ? shape->full : buildPoints(index, 7);
    const PointList& p = shape->full;
    for (int k = 0; k < kSamples; ++k) {
        const auto next = static_cast<std::size_t>((k + 1) % kSamples);
        const auto prev = static_cast<std::size_t>((k + kSamples - 1) % kSamples);
        const double dx = p[2 * next] - p[2 * prev];
        const double dy = p[2 * next + 1] - p[2 * prev + 1];
        const double len = std::hypot(dx, dy);
        const double s = len > 0 ? 1.0 / len : 1.0;
        // The central difference (dx, dy) approximates the tangent; turning it a quarter gives
        // (dy, -dx). Where both neighbours coincide the normal is (0, 0), and the scale of 1
        // avoids dividing by zero.
        shape->nrm[static_cast<std::size_t>(2 * k)] = dy * s;
        shape->nrm[static_cast<std::size_t>(2 * k + 1)] = -dx * s;
    }
    ++syntheses_;

    const bool full = order_.size() >= kCapacity;
    // A hit returned earlier, so the index is new here and order_ holds no duplicates.
    cache_[index] = shape;
    order_.push_back(index);
    if (full) {
        cache_.erase(order_.front());
        order_.erase(order_.begin());
    }
    return shape;
}

}  // namespace umbrascope::engine
