#pragma once

#include <cstddef>
#include <cstdint>

namespace umbrascope::render {

// A buffer of numbers that is all zeros when it grows, for scratch grids kept zero between
// uses. Growth takes fresh pages from the system, which arrive zeroed and are backed only once
// touched: a grid that is mostly empty costs neither a clearing pass nor resident memory, and
// growing in steps of half again keeps a slowly widening shape from regrowing every frame.
template <class T>
class ZeroedBuffer {
public:
    ZeroedBuffer() = default;
    ZeroedBuffer(const ZeroedBuffer&) = delete;
    ZeroedBuffer& operator=(const ZeroedBuffer&) = delete;
    ~ZeroedBuffer();

    // At least n values; the old contents are dropped when it grows, so it must be zero then.
    void reserveZeroed(std::size_t n);
    // At least n values, keeping the contents; what it grows by reads zero.
    void growKeeping(std::size_t n);

    std::size_t size() const { return size_; }
    T* data() { return data_; }
    const T* data() const { return data_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }

private:
    void release();

    T* data_ = nullptr;
    std::size_t size_ = 0;
    bool mapped_ = false;
};

extern template class ZeroedBuffer<float>;
extern template class ZeroedBuffer<std::int16_t>;
using ZeroedFloats = ZeroedBuffer<float>;

}  // namespace umbrascope::render
