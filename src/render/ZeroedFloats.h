#pragma once

#include <cstddef>

namespace umbrascope::render {

// A float buffer that is all zeros when it grows, for scratch grids kept zero between uses.
// Growth takes fresh pages from the system, which arrive zeroed and are backed only once
// touched: a grid that is mostly empty costs neither a clearing pass nor resident memory, and
// growing in steps of half again keeps a slowly widening shape from regrowing every frame.
class ZeroedFloats {
public:
    ZeroedFloats() = default;
    ZeroedFloats(const ZeroedFloats&) = delete;
    ZeroedFloats& operator=(const ZeroedFloats&) = delete;
    ~ZeroedFloats();

    // At least n floats; the old contents are dropped when it grows, so it must be zero then.
    void reserveZeroed(std::size_t n);
    // At least n floats, keeping the contents; what it grows by reads zero.
    void growKeeping(std::size_t n);

    std::size_t size() const { return size_; }
    float* data() { return data_; }
    const float* data() const { return data_; }
    float& operator[](std::size_t i) { return data_[i]; }
    const float& operator[](std::size_t i) const { return data_[i]; }

private:
    void release();

    float* data_ = nullptr;
    std::size_t size_ = 0;
    bool mapped_ = false;
};

}  // namespace umbrascope::render
